/*
 * Derives the LV2 port descriptions from the processor's parameters and converts values between
 * port and parameter units. describe finds each parameter's group and kind, and the kind decides
 * whether its range and default pass through the decibel conversion. The same two conversion
 * functions serve single values, so described limits and converted values follow one rule.
 */
#include "packaging/lv2/Lv2ControlPortTable.h"

#include "engine/SonavexAudioProcessor.h"

namespace
{
    using P = SonavexAudioProcessor;

    // Since kindOf answers output for whatever it does not recognise, such parameters are
    // converted as decibels too.
    bool isDecibelKind (Lv2ControlPortTable::Kind kind) noexcept
    {
        return kind == Lv2ControlPortTable::Kind::gain || kind == Lv2ControlPortTable::Kind::output;
    }

    // The group of a parameter in the processor's tree, or nullptr.
    const juce::AudioProcessorParameterGroup* findGroup (const juce::AudioProcessorParameterGroup& tree,
                                                         const juce::AudioProcessorParameter& parameter)
    {
        // The search covers nested groups but looks only at each group's direct parameters, so the
        // innermost group is found, not one of its ancestors.
        for (const auto* group : tree.getSubgroups (true))
            if (group->getParameters (false).contains (const_cast<juce::AudioProcessorParameter*> (&parameter)))
                return group;

        return nullptr;
    }
}

Lv2ControlPortTable::Kind Lv2ControlPortTable::kindOf (const juce::String& parameterId)
{
    // The suffix is compared together with its hyphen, so "Low Mids-gain" matches the suffix
    // "gain" but an ID merely ending in those letters does not.
    if (P::getBandIndexFromParameterID (parameterId) >= 0)
        for (const auto& parameter : ParameterTable::bandParameters)
            if (parameterId.endsWith (juce::String ("-") + parameter.suffix))
                return parameter.field;

    return Kind::output;
}

juce::String Lv2ControlPortTable::toSymbol (const juce::String& parameterId)
{
    juce::String symbol;

    for (auto p = parameterId.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // A digit is refused only in first place: "2nd-gain" becomes "_nd_gain".
        const auto allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
                             || (c >= '0' && c <= '9' && symbol.isNotEmpty());
        symbol += allowed ? juce::String::charToString (c) : juce::String ("_");
    }

    return symbol.isEmpty() ? juce::String ("_") : symbol;
}

float Lv2ControlPortTable::toParameterValue (Kind kind, float portValue) noexcept
{
    if (! isDecibelKind (kind))
        return portValue;

    // As the texts read decibels (juce::Decibels with -100 dB as silence), in single precision.
    return portValue > silenceDecibels ? std::pow (10.0f, portValue * 0.05f) : 0.0f;
}

float Lv2ControlPortTable::toPortValue (Kind kind, float parameterValue) noexcept
{
    if (! isDecibelKind (kind))
        return parameterValue;

    // Zero has no finite logarithm, so it maps straight to silence. A value of 0.5 gives about
    // -6.02 dB, while 0.000001 would give -120 dB and is raised to -100.
    return parameterValue > 0.0f ? juce::jmax (silenceDecibels, 20.0f * std::log10 (parameterValue)) : silenceDecibels;
}

std::vector<Lv2ControlPortTable::Port> Lv2ControlPortTable::describe (juce::AudioProcessor& processor)
{
    std::vector<Port> ports;
    const auto& tree = processor.getParameterTree();

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // Skipped parameters get no port, so a position in this list equals the parameter index
        // only if none is skipped.
        if (ranged == nullptr)
            continue;

        const auto* group = findGroup (tree, *ranged);
        const auto kind = kindOf (ranged->paramID);
        const auto& range = ranged->getNormalisableRange();
        const auto isBandParameter = kind != Kind::output;
        // The default is stored normalised as 0..1; it has to become a plain value before
        // toPortValue can turn it into decibels.
        const auto plainDefault = ranged->convertFrom0to1 (ranged->getDefaultValue());

        Port port;
        port.parameterId = ranged->paramID;
        port.symbol = toSymbol (ranged->paramID);
        port.groupId = group != nullptr ? group->getID() : juce::String();
        port.groupName = group != nullptr ? group->getName() : juce::String();
        port.name = isBandParameter ? port.groupName + " " + ranged->getName (1024) : ranged->getName (1024);
        port.kind = kind;
        // A gain range starting at 0 yields a minimum of -100 dB, not minus infinity.
        port.minimum = toPortValue (kind, range.start);
        port.maximum = toPortValue (kind, range.end);
        port.defaultValue = toPortValue (kind, plainDefault);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            port.scalePoints = choice->choices;

        ports.push_back (std::move (port));
    }

    return ports;
}
