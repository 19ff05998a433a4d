/*
 * Drives a hosted VST3 plug-in through the benchmark's schedule. Construction looks up each band's
 * parameters and writes the static settings; prepareBlock then writes the automated values and
 * copies the input into a buffer, which runBlock processes in place. That one buffer is both input
 * and output, so it has to be refilled before every run, and the output must be read before the
 * next prepareBlock.
 */
#include "HostedPluginSubject.h"

#include "engine/ParameterTable.h"
#include "tools/ParameterCatalogue.h"

using namespace PeerBenchSchedule;

namespace
{
    // The type choice indices the benchmark sets.
    constexpr auto peakType = (float) Peak;
    constexpr auto firstOrderHighPassType = (float) HighPass1st;

    // The constructor indexes ParameterTable::bands with the benchmark's band numbers, so the two
    // counts have to match.
    static_assert (numBands == (int) ParameterTable::numBands, "the benchmark sets every band of Sonavex");
}

std::unique_ptr<HostedPluginSubject> HostedPluginSubject::load (const juce::File& bundle, int maximumBlockSize,
                                                                juce::String& error)
{
    auto plugin = HostedPlugin::load (HostedPlugin::Format::vst3, bundle, sampleRate, maximumBlockSize, numChannels, error);

    if (plugin == nullptr)
        return nullptr;

    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<HostedPluginSubject> (new HostedPluginSubject (std::move (plugin)));
}

// The buffer's size is read through the plugin member, which works because plugin is declared, and
// so initialised, before buffer.
HostedPluginSubject::HostedPluginSubject (std::unique_ptr<HostedPlugin> p)
    : plugin (std::move (p)), buffer (numChannels, plugin->getBlockSize())
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const juce::String prefix (ParameterTable::bands[band].prefix);
        frequencyIds[band] = prefix + "-frequency";
        typeIds[band] = prefix + "-type";
        // The pointers are kept to spare a search in every block; the ids are kept too because set
        // needs them to find the range.
        frequencies[band] = plugin->findParameter (frequencyIds[band]);
        types[band] = plugin->findParameter (typeIds[band]);

        set (types[band], typeIds[band], peakType);
        set (frequencies[band], frequencyIds[band], (float) bandFrequencies[band]);
        set (plugin->findParameter (prefix + "-quality"), prefix + "-quality", (float) bandQuality);
        set (plugin->findParameter (prefix + "-gain"), prefix + "-gain", (float) bandGainLinear());
        set (plugin->findParameter (prefix + "-active"), prefix + "-active", 1.0f);
    }

    plugin->applyPendingChanges();
}

void HostedPluginSubject::set (juce::AudioProcessorParameter* parameter, const juce::String& id, float value)
{
    // The catalogue's ranges are linear in the real unit, as the plug-in's parameters are.
    const auto* entry = ParameterCatalogue::find (id);

    if (parameter != nullptr && entry != nullptr)
        parameter->setValue (juce::jlimit (0.0f, 1.0f, (value - entry->start) / (entry->end - entry->start)));
}

void HostedPluginSubject::prepareBlock (Mode mode, long blockIndex, const float* const* input, int numSamples)
{
    if (mode == Mode::oneBandAutomated)
        set (frequencies[automatedBand], frequencyIds[automatedBand], (float) automatedFrequency (automatedBand, blockIndex));

    if (mode == Mode::allAutomated)
    {
        for (size_t band = 0; band < (size_t) numBands; ++band)
            set (frequencies[band], frequencyIds[band], (float) automatedFrequency ((int) band, blockIndex));

        if (const auto change = typeSwitchAt (blockIndex))
            set (types[(size_t) change->band], typeIds[(size_t) change->band],
                 change->toFirstOrder ? firstOrderHighPassType : peakType);
    }

    // Makes the buffer exactly as long as this block, since processBlock takes the length from it.
    // The last argument keeps the existing allocation when it is large enough, so blocks up to the
    // size given at construction allocate nothing here.
    buffer.setSize (numChannels, numSamples, false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, input[channel], numSamples);
}

void HostedPluginSubject::runBlock (int)
{
    // What a host's audio thread calls: JUCE's VST3 host passes the block and the parameter
    // changes to the plug-in's process().
    plugin->getInstance().processBlock (buffer, noMidi);
}
