#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A suite that judges the files a probe host left in `folder`. The Linux processors its tests
// build for comparison need JUCE's GUI set-up, made once per suite.
template <const char* folder>
class WineResultsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInitialiser.reset(); }

    static juce::File results() { return juce::File (folder); }
    static juce::File result (const char* name) { return results().getChildFile (name); }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
};
