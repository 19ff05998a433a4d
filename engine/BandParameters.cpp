/*
 * Builds the plug-in's parameters from ParameterTable and routes a change of one back to the band
 * field it sets. makeLayout() takes its defaults and group names from makeDefaultBands(), so a new
 * parameter and a new Band start out equal. The constructor builds the routes with the same
 * getID() that names the layout's band parameters; find() maps a reported ID to its route, and
 * write() stores the value in the field that route names. adoptIDsOf() replaces the routes'
 * strings, so it must run once the parameter state exists and before other threads call find().
 */
#include "engine/BandParameters.h"

#include "engine/FiniteParameter.h"
#include "engine/ParameterText.h"

namespace
{
    using Field = BandParameters::Field;

    using ToText = juce::String (*) (float);
    using FromText = float (*) (const juce::String&);

    // A float parameter of the linear range, with the table's name and label and its texts.
    std::unique_ptr<juce::RangedAudioParameter> makeFloat (const juce::ParameterID& id, const ParameterTable::Parameter& parameter,
                                                           const ParameterTable::Range& range, float defaultValue,
                                                           ToText toText, FromText fromText)
    {
        // The skew of 1.0 keeps the range linear. The text functions are plain pointers captured
        // by value, so the parameter can outlive this call; the maximum text length JUCE passes
        // along is ignored.
        return std::make_unique<FiniteFloatParameter> (
            id, TRANS (parameter.name), juce::NormalisableRange<float> { range.start, range.end, range.interval, 1.0f }, defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel (TRANS (parameter.label))
                .withCategory (juce::AudioProcessorParameter::genericParameter)
                .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
                .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); }));
    }

    std::unique_ptr<juce::RangedAudioParameter> makeBandParameter (size_t index, const Band& band,
                                                                   const ParameterTable::Parameter& parameter)
    {
        // The 1 is JUCE's version hint, which travels with the ID but is no part of its text.
        const juce::ParameterID id { BandParameters::getID (index, parameter.field), 1 };

        switch (parameter.field)
        {
            case Field::type:
                // A choice parameter's value is an index into this name list, and write() stores
                // that index as the band's type. The names must therefore stay in the order of the
                // types' values, or a menu entry would select a different filter.
                return std::make_unique<FiniteChoiceParameter> (id, TRANS (parameter.name), BandParameters::getFilterTypeNames(),
                                                                (int) band.type);

            case Field::frequency:
                return makeFloat (id, parameter, ParameterTable::frequencyRange, band.frequency,
                                  ParameterText::frequencyToText, ParameterText::textToFrequency);

            case Field::quality:
                return makeFloat (id, parameter, ParameterTable::qualityRange, band.quality,
                                  ParameterText::qualityToText, ParameterText::textToQuality);

            case Field::gain:
                return makeFloat (id, parameter, ParameterTable::gainRange(), band.gain,
                                  ParameterText::gainToText, ParameterText::textToGain);

            case Field::active:
                return std::make_unique<FiniteBoolParameter> (
                    id, TRANS (parameter.name), band.active,
                    juce::AudioParameterBoolAttributes()
                        .withLabel (TRANS (parameter.label))
                        .withStringFromValueFunction ([] (bool value, int) { return ParameterText::activeToText (value); })
                        .withValueFromStringFunction ([] (const juce::String& text) { return ParameterText::textToActive (text); }));

            // The output belongs to no band; makeLayout() creates its parameter itself.
            case Field::output:
                break;
        }

        return nullptr;
    }

    std::unique_ptr<juce::AudioProcessorParameterGroup> makeBandGroup (size_t index, const Band& band)
    {
        // The group's ID comes from the index ("band0" for the first band), so it stays the same
        // in every language; only the displayed name is translated.
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("band" + juce::String ((int) index), band.name, "|");

        for (const auto& parameter : ParameterTable::bandParameters)
            group->addChild (makeBandParameter (index, band, parameter));

        return group;
    }
}

//==================================================================================================
std::vector<Band> BandParameters::makeDefaultBands()
{
    std::vector<Band> result;

    for (const auto& defaults : ParameterTable::bands)
    {
        Band band;
        band.name = TRANS (defaults.prefix);
        band.colour = juce::Colour (defaults.colour);
        band.type = defaults.type;
        band.frequency = defaults.frequency;
        band.quality = ParameterTable::defaultQuality;
        band.gain = ParameterTable::defaultGain;
        band.active = ParameterTable::defaultActive;
        // Band declares copy operations and no move, as its atomics can't be moved, so this copies
        // the record.
        result.push_back (std::move (band));
    }

    return result;
}

juce::AudioProcessorValueTreeState::ParameterLayout BandParameters::makeLayout()
{
    // The defaults and the group names come from bands of their own, built as the processor's are.
    const auto defaults = makeDefaultBands();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The output shares the bands' gain texts but has its own range and default. It leads the
    // layout while its route comes last, which is harmless to find(), since that looks routes up
    // by ID and not by position.
    auto output = makeFloat (juce::ParameterID { ParameterTable::output.suffix, 1 }, ParameterTable::output,
                             ParameterTable::outputRange, ParameterTable::defaultOutput,
                             ParameterText::gainToText, ParameterText::textToGain);

    layout.add (std::make_unique<juce::AudioProcessorParameterGroup> ("global", TRANS ("Globals"), "|", std::move (output)));

    for (size_t i = 0; i < defaults.size(); ++i)
        layout.add (makeBandGroup (i, defaults[i]));

    return layout;
}

// Returns the untranslated prefix, unlike Band::name. The parameter IDs are built from it, and a
// translated one would make them differ between languages, so saved values would no longer find
// their parameters.
juce::String BandParameters::getBandPrefix (size_t band)
{
    return band < ParameterTable::numBands ? juce::String (ParameterTable::bands[band].prefix) : juce::String ("unknown");
}

juce::String BandParameters::getID (size_t band, Field field)
{
    // An index out of range still yields an ID, built on "unknown", while a field that is not in
    // the band table yields an empty one.
    for (const auto& parameter : ParameterTable::bandParameters)
        if (parameter.field == field)
            return ParameterTable::bandParameterID<juce::String> (getBandPrefix (band).toRawUTF8(), parameter);

    return {};
}

juce::StringArray BandParameters::getFilterTypeNames()
{
    juce::StringArray names;

    for (const auto& type : FilterTypes::table)
        names.add (TRANS (type.name));

    return names;
}

//==================================================================================================
BandParameters::BandParameters()
{
    // Six bands of five parameters fill routes 0 to 29, and the output takes the last place, 30.
    // Another table entry therefore needs numParameters to grow with it.
    size_t next = 0;

    for (size_t i = 0; i < ParameterTable::numBands; ++i)
        for (const auto& parameter : ParameterTable::bandParameters)
            routes[next++] = { getID (i, parameter.field), i, parameter.field };

    // The band index 0 is only a filler here: check the route's field for output before using its
    // band.
    routes[next] = { ParameterTable::output.suffix, 0, Field::output };
}

void BandParameters::adoptIDsOf (juce::AudioProcessorValueTreeState& state)
{
    // Assigning a juce::String shares its text instead of copying it, which is what makes the
    // pointer comparison in find() succeed. A route whose ID the state doesn't know keeps its own
    // string.
    for (auto& route : routes)
        if (auto* parameter = state.getParameter (route.id))
            route.id = parameter->paramID;
}

void BandParameters::addListenerToAll (juce::AudioProcessorValueTreeState& state,
                                       juce::AudioProcessorValueTreeState::Listener& listener) const
{
    // The state keeps the bare pointer, so the listener has to be removed again before it is
    // destroyed.
    for (const auto& route : routes)
        state.addParameterListener (route.id, &listener);
}

const BandParameters::Route* BandParameters::find (const juce::String& id) const noexcept
{
    // The parameter state passes the parameter's own ID, whose text the routes share: one pointer
    // comparison each. Any other caller's string is compared by its characters, which allocates
    // nothing either.
    const auto text = id.getCharPointer();

    // All pointers are tried before any characters, so that even the last route, the output's, is
    // found without a text comparison.
    for (const auto& route : routes)
        if (route.id.getCharPointer() == text)
            return &route;

    for (const auto& route : routes)
        if (route.id == id)
            return &route;

    return nullptr;
}

void BandParameters::write (Band& band, Field field, float newValue) noexcept
{
    switch (field)
    {
        // The value arrives as a float holding the choice's index, so 8.0 becomes type 8, the
        // peak.
        case Field::type:      band.type.store ((int) newValue); break;
        case Field::frequency: band.frequency.store (newValue); break;
        case Field::quality:   band.quality.store (newValue); break;
        case Field::gain:      band.gain.store (newValue); break;
        // A switch arrives as a float too: 0.5 and above is on, anything below is off.
        case Field::active:    band.active.store (newValue >= 0.5f); break;
        case Field::output:    break;
    }
}
