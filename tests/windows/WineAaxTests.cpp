// Judges what the cross-built AAX host (WineAaxProbe.Record) heard from the Windows
// Sonavex.aaxdll under Wine (the ctest fixture SonavexWineAax runs it first): the parameter list,
// processing against the Linux build, the master bypass, and the 'juce' chunk.

#include <gtest/gtest.h>

#include "engine/SonavexAudioProcessor.h"
#include "tests/windows/WineResults.h"
#include "tests/windows/WineResultsTest.h"

using namespace WineResults;

namespace
{
    // A string literal cannot be a template argument, so the folder needs a named array with
    // static storage.
    constexpr char resultsFolder[] = SONAVEX_WINE_AAX_RESULTS;
    using WineAax = WineResultsTest<resultsFolder>;
}

TEST_F (WineAax, ParameterListIsTheModelThenMasterBypass)
{
    // A missing file reads as no rows, which the count below reports together with the folder. The
    // 32 rows are the 31 model parameters and the master bypass.
    const auto rows = readTable (result (WineProbe::files::parameters));
    ASSERT_EQ (rows.size(), 32u) << "no results in " << results().getFullPathName();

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

    // This row is compared as text, so the default has to be printed with exactly six decimals.
    const std::vector<std::string> masterBypass { "MasterBypassID", "Master Bypass", "0.000000" };
    EXPECT_EQ (rows.back(), masterBypass);
}

TEST_F (WineAax, ProcessingMatchesTheLinuxBuild)
{
    // readAudio returns an empty buffer for a missing or wrongly sized file. The length must be
    // asserted first, because differenceLevelDb reads both buffers at the reference's size.
    const auto windows = readAudio (result (WineProbe::files::processed));
    ASSERT_EQ (windows.getNumSamples(), WineProbe::numSamples);

    const auto linuxOutput = renderOnLinux (SettingsApplied::afterPrepare);
    // The settings must alter the input clearly, or a plug-in that merely passes audio through
    // would also match. The limit of -100 dB on the next line allows a difference of one
    // hundred-thousandth of the signal's amplitude.
    EXPECT_GT (differenceLevelDb (linuxOutput, makeInput()), -20.0);
    EXPECT_LT (differenceLevelDb (linuxOutput, windows), -100.0);
}

TEST_F (WineAax, MasterBypassPassesTheInputThroughUnchanged)
{
    EXPECT_TRUE (isTheInputUnchanged (readAudio (result (WineProbe::files::bypassed))));
}

TEST_F (WineAax, JuceChunkIsTheStateTheLinuxBuildWritesAndOpensThere)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (result (WineProbe::files::juceChunk).loadFileAsData (chunk));
    ASSERT_GT (chunk.getSize(), 0u);

    // Given the same settings as the probe, this processor must write the same bytes, which ties
    // the chunk's format to getStateInformation.
    SonavexAudioProcessor linuxProcessor;

    for (const auto& setting : WineProbe::settings)
        linuxProcessor.getParameterState().getParameter (setting.id)->setValueNotifyingHost (setting.normalised);

    juce::MemoryBlock linuxState;
    linuxProcessor.getStateInformation (linuxState);
    EXPECT_EQ (chunk, linuxState) << "the chunk is not byte for byte the processor state";

    // A fresh processor starts from its defaults, so the changed settings can only have come from
    // the chunk. They are compared with the settled values because parameters may snap what they
    // are given.
    SonavexAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

    for (const auto& [id, value] : settledSettingValues())
        EXPECT_NEAR (restored.getParameterState().getParameter (id)->getValue(), value, 1.0e-6) << id;
}
