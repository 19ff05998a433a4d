#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>
#include <vector>

#include "tests/windows/WineProbe.h"

// Reading what a Windows probe host left in its result folder, and the Linux build's own
// rendering of the same signal with the same settings to compare it with.
namespace WineResults
{
    /** WineProbe's input signal as a buffer. */
    juce::AudioBuffer<float> makeInput();

    /** key=value lines. */
    std::map<std::string, std::string> readKeyValues (const juce::File& file);

    /** Tab-separated lines, empty fields kept. */
    std::vector<std::vector<std::string>> readTable (const juce::File& file);

    /** Planar float32 audio in WineProbe's layout; an empty buffer when the size is wrong. */
    juce::AudioBuffer<float> readAudio (const juce::File& file);

    /** Success when `output` is WineProbe's input bit for bit, in WineProbe's length; the failure
        names the channels that differ. */
    testing::AssertionResult isTheInputUnchanged (const juce::AudioBuffer<float>& output);

    /** Level of the difference between two signals relative to the first, in dB (-inf for none). */
    double differenceLevelDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other);

    /** Normalised values the Linux processor settles on for WineProbe's settings (after its
        parameters' snapping), by string ID. */
    std::map<std::string, float> settledSettingValues();

    enum class SettingsApplied { afterPrepare, beforePrepare };

    /** The Linux processor's output for WineProbe's input and settings, in WineProbe's blocks. */
    juce::AudioBuffer<float> renderOnLinux (SettingsApplied when);

    /** A VST3 parameter ID as JUCE's wrapper makes it from a string ID. */
    juce::uint32 vst3ParameterId (const juce::String& stringId);
}
