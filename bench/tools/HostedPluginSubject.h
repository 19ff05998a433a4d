#pragma once

#include "BenchSubject.h"

#include "tools/HostedPlugin.h"

#include <array>

// Sonavex's VST3 build through JUCE's VST3 hosting, set to the peer benchmark's six peaks.
// Automation is written as a host's automation is, on the audio thread: the hosted parameter's
// normalised value, which JUCE's host hands to the plug-in inside its next process() call.
// Made on the message thread; run on another one (set on the message thread, a value would go
// to the plug-in's edit controller at once, outside process()).
class HostedPluginSubject : public BenchSubject
{
public:
    // nullptr and a reason when the bundle does not load.
    static std::unique_ptr<HostedPluginSubject> load (const juce::File& bundle, int maximumBlockSize, juce::String& error);

    void prepareBlock (PeerBenchSchedule::Mode mode, long blockIndex, const float* const* input, int numSamples) override;
    void runBlock (int numSamples) override;
    const float* getOutput (int channel) const override { return buffer.getReadPointer (channel); }

private:
    explicit HostedPluginSubject (std::unique_ptr<HostedPlugin>);

    void set (juce::AudioProcessorParameter*, const juce::String& id, float value);

    std::unique_ptr<HostedPlugin> plugin;
    std::array<juce::AudioProcessorParameter*, PeerBenchSchedule::numBands> frequencies {}, types {};
    std::array<juce::String, PeerBenchSchedule::numBands> frequencyIds, typeIds;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer noMidi;
};
