// Judges what the cross-built AAX host (WineAaxProbe.Record) heard from the Windows
// Sonavex.aaxdll under Wine (the ctest fixture SonavexWineAax runs it first): the parameter list,
// processing against the Linux build, the master bypass, and the 'juce' chunk.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/SonavexAudioProcessor.h"
#include "tests/windows/WineResults.h"

using namespace WineResults;

namespace
{
    const juce::File results { SONAVEX_WINE_AAX_RESULTS };

    class WineAax : public testing::Test
    {
    protected:
        static void SetUpTestSuite() { juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        static void TearDownTestSuite() { juceInitialiser.reset(); }

        static juce::File result (const char* name) { return results.getChildFile (name); }

        static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    };
}

TEST_F (WineAax, ParameterListIsTheModelThenMasterBypass)
{
    const auto rows = readTable (result (WineProbe::files::parameters));
    ASSERT_EQ (rows.size(), 32u) << "no results in " << results.getFullPathName();

    SonavexAudioProcessor model;
    const auto& parameters = model.getParameters();
    ASSERT_EQ (parameters.size(), 31);

    // identifier, name cut to 31 characters, default
    for (int i = 0; i < 31; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        ASSERT_EQ (rows[(size_t) i].size(), 3u);
        EXPECT_EQ (rows[(size_t) i][0], parameter->getParameterID().toStdString()) << i;
        EXPECT_EQ (rows[(size_t) i][1], parameter->getName (31).toStdString()) << i;
        EXPECT_NEAR (std::stod (rows[(size_t) i][2]), parameter->getDefaultValue(), 1.0e-6) << i;
    }

    const std::vector<std::string> masterBypass { "MasterBypassID", "Master Bypass", "0.000000" };
    EXPECT_EQ (rows.back(), masterBypass);
}

TEST_F (WineAax, ProcessingMatchesTheLinuxBuild)
{
    const auto windows = readAudio (result (WineProbe::files::processed));
    ASSERT_EQ (windows.getNumSamples(), WineProbe::numSamples);

    const auto linuxOutput = renderOnLinux (SettingsApplied::afterPrepare);
    EXPECT_GT (differenceLevelDb (linuxOutput, makeInput()), -20.0);
    EXPECT_LT (differenceLevelDb (linuxOutput, windows), -100.0);
}

TEST_F (WineAax, MasterBypassPassesTheInputThroughUnchanged)
{
    const auto bypassed = readAudio (result (WineProbe::files::bypassed));
    ASSERT_EQ (bypassed.getNumSamples(), WineProbe::numSamples);
    const auto input = makeInput();

    for (int channel = 0; channel < WineProbe::numChannels; ++channel)
        EXPECT_EQ (std::memcmp (bypassed.getReadPointer (channel), input.getReadPointer (channel),
                                sizeof (float) * (size_t) WineProbe::numSamples), 0) << "channel " << channel;
}

TEST_F (WineAax, JuceChunkIsTheStateTheLinuxBuildWritesAndOpensThere)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (result (WineProbe::files::juceChunk).loadFileAsData (chunk));
    ASSERT_GT (chunk.getSize(), 0u);

    SonavexAudioProcessor linuxProcessor;

    for (const auto& setting : WineProbe::settings)
        linuxProcessor.getParameterState().getParameter (setting.id)->setValueNotifyingHost (setting.normalised);

    juce::MemoryBlock linuxState;
    linuxProcessor.getStateInformation (linuxState);
    EXPECT_EQ (chunk, linuxState) << "the chunk is not byte for byte the processor state";

    SonavexAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

    for (const auto& [id, value] : settledSettingValues())
        EXPECT_NEAR (restored.getParameterState().getParameter (id)->getValue(), value, 1.0e-6) << id;
}
