#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <vector>

#include "tools/HostedPlugin.h"
#include "tools/ParameterCatalogue.h"

// Helpers shared by the hosting tests: loading the built bundles and measuring what they do
// to a sine.
namespace HostingTestSupport
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::File getBundle (HostedPlugin::Format format);

    // Loads the built bundle, failing the current test (with the reason) when it cannot.
    std::unique_ptr<HostedPlugin> load (HostedPlugin::Format format, int numChannels = 2,
                                        double rate = sampleRate);

    // Sets each "ID=TEXT" and lets the changes reach the plug-in; fails the test on a rejected text.
    void apply (HostedPlugin& plugin, const std::vector<juce::String>& assignments);

    juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double rate,
                                       float amplitude = 0.25f);

    // Runs the buffer through the plug-in block by block, in place.
    void processAll (HostedPlugin& plugin, juce::AudioBuffer<float>& buffer);

    // Level change in dB that the plug-in applies to a steady sine, per channel, measured on the
    // last third (the filters have settled by then). -200 for silence.
    std::vector<double> measureGainDb (HostedPlugin& plugin, double frequency);

    // Half the step the plug-in snaps a parameter's real value to: what may separate a value the
    // host holds from the one the plug-in uses.
    float snapTolerance (const juce::String& id);

    double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples);
}
