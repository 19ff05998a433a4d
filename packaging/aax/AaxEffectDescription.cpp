/*
 * Registers the plug-in with the host by querying a live processor and passing its answers on as
 * descriptors. describe sets up the package around one effect, describeEffect gives that effect
 * its names, factories and accepted layouts, and describeComponent turns each accepted input and
 * output pair into a component. The first result other than ok is returned straight up through all
 * three, and nothing here undoes the registrations made before it.
 */
#include "packaging/aax/AaxEffectDescription.h"

#include "packaging/aax/AaxParameters.h"
#include "packaging/aax/AaxProcessorFactory.h"
#include "packaging/aax/AaxStemFormats.h"
#include "packaging/aax/AaxView.h"

using namespace aaxlayer;

// Carries its own semicolon, so uses are written without one. The result lives in the if's scope,
// which lets the macro appear repeatedly in one function.
#define SONAVEX_RETURN_IF_FAILED(call) if (const auto result = (call); result != ok) return result;

Result AaxEffectDescription::describe (EffectCollection& collection)
{
    // Declared before the processor so that it is destroyed after it: JUCE stays initialised for
    // the processor's whole life.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto processor = AaxProcessorFactory::createProcessor();

    auto* effect = collection.newDescriptor();

    if (effect == nullptr)
        return notAvailable;

    // The effect is described in full before it joins the collection, so a failure inside
    // describeEffect means addEffect is not reached.
    SONAVEX_RETURN_IF_FAILED (describeEffect (*effect, *processor, collection.getHostFeatures()))
    SONAVEX_RETURN_IF_FAILED (collection.addEffect (SONAVEX_AAX_EFFECT_ID, effect))
    SONAVEX_RETURN_IF_FAILED (collection.setManufacturerName (JucePlugin_Manufacturer))
    SONAVEX_RETURN_IF_FAILED (collection.addPackageName (JucePlugin_Desc))
    SONAVEX_RETURN_IF_FAILED (collection.addPackageName (JucePlugin_Name))
    return collection.setPackageVersion (JucePlugin_VersionCode);
}

Result AaxEffectDescription::describeEffect (EffectDescriptor& effect, juce::AudioProcessor& processor,
                                             const HostFeatures* features)
{
    juce::StringArray names { JucePlugin_Name, JucePlugin_Desc };
    names.addArray (processor.getAlternateDisplayNames());
    // The comparison is case-sensitive and keeps the first occurrence, so the plug-in's name stays
    // in front, and a description or alternate name equal to it is not added twice.
    names.removeDuplicates (false);

    for (const auto& name : names)
        SONAVEX_RETURN_IF_FAILED (effect.addName (name.toRawUTF8()))

    SONAVEX_RETURN_IF_FAILED (effect.addCategory (equaliserCategory))
    SONAVEX_RETURN_IF_FAILED (effect.setViewCreator (&AaxView::create))
    SONAVEX_RETURN_IF_FAILED (effect.setParametersCreator (&AaxParameters::create))

    // Every supported input with every supported output, input in the outer loop; the
    // processor decides which pairs it accepts.
    for (const auto& input : AaxStemFormats::getAll())
    {
        // Skipping here saves the whole inner loop: no output can make up for an input format the
        // host does not take.
        if (! isSupportedByHost (features, input.stemFormat))
            continue;

        for (const auto& output : AaxStemFormats::getAll())
        {
            if (! isSupportedByHost (features, output.stemFormat))
                continue;

            // One bus on each side. With only mono and stereo on offer, the processor is asked
            // about mono to mono, mono to stereo, stereo to mono and stereo to stereo, provided
            // the list holds mono first.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input.channels);
            layout.outputBuses.add (output.channels);

            if (processor.checkBusesLayoutSupported (layout))
                SONAVEX_RETURN_IF_FAILED (describeComponent (effect, input.stemFormat, input.channels,
                                                             output.stemFormat, output.channels))
        }
    }

    // A pair that the host or the processor turns down is no error, so this is reached even when
    // no component was added.
    return ok;
}

Result AaxEffectDescription::describeComponent (EffectDescriptor& effect, uint32_t inputFormat,
                                                const juce::AudioChannelSet& input, uint32_t outputFormat,
                                                const juce::AudioChannelSet& output)
{
    auto* component = effect.newComponentDescriptor();

    if (component == nullptr)
        return notAvailable;

    auto* properties = component->newPropertyMap();

    if (properties == nullptr)
        return notAvailable;

    // The stem formats and the two plug-in IDs vary with the channel pair; the other entries are
    // the same for every component.
    const std::pair<PropertyID, uint32_t> values[] {
        { propertyManufacturerID,     (uint32_t) JucePlugin_ManufacturerCode },
        { propertyProductID,          (uint32_t) JucePlugin_PluginCode },
        { propertyCanBypass,          1 },
        { propertyInputStemFormat,    inputFormat },
        { propertyOutputStemFormat,   outputFormat },
        { propertyNativePluginID,     AaxStemFormats::getNativePluginID (input, output) },
        { propertyAudioSuitePluginID, AaxStemFormats::getAudioSuitePluginID (input, output) },
        { propertyMultiMono,          1 },
    };

    // The map is filled before it is handed over with the process procedure below, and a rejected
    // property returns before the component is added to the effect.
    for (const auto& [id, value] : values)
        SONAVEX_RETURN_IF_FAILED (properties->addProperty (id, value))

    SONAVEX_RETURN_IF_FAILED (component->setBypassParameter (AaxParameters::bypassIdentifier))
    SONAVEX_RETURN_IF_FAILED (component->addProcessProcedure (&AaxParameters::processAll, properties))
    return effect.addComponent (component);
}

bool AaxEffectDescription::isSupportedByHost (const HostFeatures* features, uint32_t stemFormat)
{
    // A host that gives no feature object cannot be asked, so the default list decides for it.
    // Both the input and the output loop rely on this answer.
    return features != nullptr ? features->supportsStemFormat (stemFormat)
                               : AaxStemFormats::isOfferedByDefault (stemFormat);
}
