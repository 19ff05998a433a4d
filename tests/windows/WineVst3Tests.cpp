// Judges what SonavexWineVst3Probe saw of the Windows Sonavex.vst3 under Wine (the ctest fixture
// SonavexWineVst3 runs it first): the factory, the host's parameter list, processing against the
// Linux build, bypass, and the state round trip.

#include <gtest/gtest.h>

#include <set>

#include "engine/SonavexAudioProcessor.h"
#include "tests/windows/WineResults.h"
#include "tests/windows/WineResultsTest.h"

using namespace WineResults;

namespace
{
    // The folder's address is part of the fixture's type, so this suite gets its own JUCE
    // initialiser, separate from those of other result folders.
    constexpr char resultsFolder[] = SONAVEX_WINE_VST3_RESULTS;
    using WineVst3 = WineResultsTest<resultsFolder>;

    // Writes bytes in memory order as two upper-case digits each. The padding keeps leading zeros:
    // 0x01, 0xEF gives 01EF.
    juce::String hexBytes (std::initializer_list<int> bytes)
    {
        juce::String text;

        for (auto b : bytes)
            text << juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase();

        return text;
    }

    // The probe's table of VST3 parameter IDs and the values it read back after a restore.
    std::map<std::string, double> readParameterValues (const juce::File& file)
    {
        std::map<std::string, double> values;

        // Rows without exactly two fields are left out. The IDs stay decimal text, so lookups have
        // to go through std::to_string.
        for (const auto& row : readTable (file))
            if (row.size() == 2)
                values[row[0]] = std::stod (row[1]);

        return values;
    }

    // Every setting the probe made reads back as it was set.
    void expectTheSettledSettings (const std::map<std::string, double>& restored)
    {
        // A fatal assertion leaves this helper but not the test that called it, so callers check
        // HasFatalFailure before they go on.
        ASSERT_FALSE (restored.empty());

        for (const auto& [id, value] : settledSettingValues())
        {
            // The table is keyed by the numeric VST3 ID, so the string ID is hashed as JUCE's
            // wrapper does it and then written in decimal.
            const auto found = restored.find (std::to_string (vst3ParameterId (id)));
            ASSERT_NE (found, restored.end()) << id;
            EXPECT_NEAR (found->second, value, 1.0e-6) << id;
        }
    }

    // The last parameter group a processor parameter sits in ("" for the root).
    juce::String groupOf (juce::AudioProcessor& processor, juce::AudioProcessorParameter* parameter)
    {
        // The groups run from the outermost to the innermost, so the last is the one that directly
        // holds the parameter. A parameter at the root has none, and getLast would then give a
        // null pointer.
        const auto groups = processor.getParameterTree().getGroupsForParameter (parameter);
        return groups.isEmpty() ? juce::String() : groups.getLast()->getName();
    }
}

TEST_F (WineVst3, FactoryDescribesTheTwoClassesWithTheirWindowsClassIds)
{
    // Not const, because the lookups below use operator[]: a key the probe did not write reads as
    // an empty string and is reported as a mismatch under its name.
    auto factory = readKeyValues (result (WineProbe::files::factory));
    ASSERT_FALSE (factory.empty()) << "no results in " << results().getFullPathName();

    // On Windows, VST3 class IDs have the layout of a COM GUID, whose first eight bytes are one
    // 32-bit and two 16-bit little-endian numbers. The byte order therefore differs from other
    // platforms. The two IDs here differ in their fifth to eighth bytes alone; hosts find saved
    // plug-ins by these IDs, so they must stay as they are.
    const std::map<std::string, std::string> expected {
        { "InitDll", "true" },
        { "ExitDll", "true" },
        { "factory.vendor", "Calverin" },
        { "factory.url", JucePlugin_ManufacturerWebsite },
        { "factory.email", JucePlugin_ManufacturerEmail },
        { "factory.flags", "16" },
        { "classes", "2" },
        { "class0.cid", hexBytes ({ 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                    0x43, 0x76, 0x72, 0x6E, 0x53, 0x6E, 0x76, 0x78 }).toStdString() },
        { "class1.cid", hexBytes ({ 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                    0x43, 0x76, 0x72, 0x6E, 0x53, 0x6E, 0x76, 0x78 }).toStdString() },
        { "class0.category", "Audio Module Class" },
        { "class1.category", "Component Controller Class" },
    };

    for (const auto& [key, value] : expected)
        EXPECT_EQ (factory[key], value) << key;

    for (const auto* prefix : { "class0.", "class1." })
    {
        const std::string p (prefix);
        EXPECT_EQ (factory[p + "cardinality"], "2147483647") << p;
        EXPECT_EQ (factory[p + "name"], "Sonavex") << p;
        EXPECT_EQ (factory[p + "classFlags"], "0") << p;
        EXPECT_EQ (factory[p + "subCategories"], "Fx|Analyzer|EQ") << p;
        EXPECT_EQ (factory[p + "vendor"], "Calverin") << p;
        EXPECT_EQ (factory[p + "version"], "1.1.1") << p;
        // rfind with position 0 looks at the beginning of the text alone, so this asks for the
        // prefix and leaves the SDK's exact version open.
        EXPECT_EQ (factory[p + "sdkVersion"].rfind ("VST 3.", 0), 0u) << p;
    }
}

TEST_F (WineVst3, HostSeesAStereoEffectWithoutMidiOrDoublePrecision)
{
    auto factory = readKeyValues (result (WineProbe::files::factory));
    ASSERT_FALSE (factory.empty());

    // Compared as text, exactly as the probe printed them. The description is what the host found
    // by scanning, the instance what it saw after loading.
    const std::map<std::string, std::string> expected {
        { "descriptions", "1" },
        { "description.name", "Sonavex" },
        { "description.manufacturer", "Calverin" },
        { "description.version", "1.1.1" },
        { "description.isInstrument", "false" },
        { "description.inputs", "2" },
        { "description.outputs", "2" },
        { "instance.name", "Sonavex" },
        { "instance.acceptsMidi", "false" },
        { "instance.producesMidi", "false" },
        { "instance.doublePrecision", "false" },
        { "instance.mainInputChannels", "2" },
        { "instance.mainOutputChannels", "2" },
    };

    for (const auto& [key, value] : expected)
        EXPECT_EQ (factory[key], value) << key;
}

TEST_F (WineVst3, ParameterListIsTheModelThenBypassThenMidiControllers)
{
    const auto rows = readTable (result (WineProbe::files::parameters));
    // The 2080 controller parameters are 16 MIDI channels with 130 controllers each, which makes
    // 2112 rows in all.
    ASSERT_EQ (rows.size(), 31u + 1u + 2080u);

    // Checked for all rows up front, because the code below indexes fields up to row[7] without
    // asking again.
    for (const auto& row : rows)
        ASSERT_EQ (row.size(), 8u);

    // index, VST3 ID, name, label, steps, default, automatable, group
    SonavexAudioProcessor model;
    const auto& parameters = model.getParameters();
    ASSERT_EQ (parameters.size(), 31);

    for (int i = 0; i < 31; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        const auto& row = rows[(size_t) i];
        // Continuous parameters are listed with 0x7FFFFFFF steps, JUCE's default step count, and
        // just the discrete and boolean ones with a count of their own.
        const auto discrete = parameter->isDiscrete() || parameter->isBoolean();

        EXPECT_EQ (row[1], juce::String (vst3ParameterId (parameter->getParameterID())).toStdString()) << i;
        EXPECT_EQ (row[2], parameter->getName (128).toStdString()) << i;
        EXPECT_EQ (row[3], parameter->getLabel().toStdString()) << i;
        EXPECT_EQ (row[4], std::to_string (discrete ? parameter->getNumSteps() : 0x7FFFFFFF)) << i;
        EXPECT_NEAR (std::stod (row[5]), parameter->getDefaultValue(), 1.0e-6) << i;
        EXPECT_EQ (row[6], "1") << i;
        EXPECT_EQ (row[7], groupOf (model, parameter).toStdString()) << i;
    }

    // The model fills rows 0 to 30, so the wrapper's own bypass follows at 31. It has two steps,
    // off and on, starts off, and belongs to no group.
    const auto& bypass = rows[31];
    EXPECT_EQ (bypass[1], std::to_string (0x62797073)); // 'byps'
    EXPECT_EQ (bypass[2], "Bypass");
    EXPECT_EQ (bypass[4], "2");
    EXPECT_EQ (bypass[5], "0.000000");
    EXPECT_EQ (bypass[7], "");

    // Rows and IDs both count through the controllers of one channel before the next. Channel 1,
    // controller 0 is row 32 + 130 = 162, and channel 15, controller 129 is row 2111, the last.
    // The 130 are the 128 MIDI controllers plus VST3's after-touch and pitch bend.
    for (int channel = 0; channel < 16; ++channel)
    {
        for (int controller = 0; controller < 130; ++controller)
        {
            const auto& row = rows[32u + (size_t) (channel * 130 + controller)];
            EXPECT_EQ (row[1], std::to_string (0x6D636D00 + channel * 130 + controller));
            EXPECT_EQ (row[2], "MIDI CC " + std::to_string (channel) + "|" + std::to_string (controller));
        }
    }

    // Model IDs are hashes while the bypass and controllers have fixed numbers, so a new or
    // renamed parameter could land on one already taken. A host could not tell the two apart; the
    // set would then be smaller than the table.
    std::set<std::string> ids;

    for (const auto& row : rows)
        ids.insert (row[1]);

    EXPECT_EQ (ids.size(), rows.size()) << "parameter IDs collide";
}

TEST_F (WineVst3, ProcessingMatchesTheLinuxBuild)
{
    const auto windows = readAudio (result (WineProbe::files::processed));
    ASSERT_EQ (windows.getNumSamples(), WineProbe::numSamples);

    // The settings go in after prepareToPlay because the probe made this recording in that order.
    const auto linuxOutput = renderOnLinux (SettingsApplied::afterPrepare);
    const auto input = makeInput();

    // The settings change the signal a lot, so a plug-in that passes audio through cannot pass.
    EXPECT_GT (differenceLevelDb (linuxOutput, input), -20.0);
    EXPECT_LT (differenceLevelDb (linuxOutput, windows), -100.0);
}

TEST_F (WineVst3, BypassPassesTheInputThroughUnchanged)
{
    // Exact equality is possible because the input is generated from integers and comes out the
    // same on both platforms. A missing recording fails here too, as its buffer is empty.
    EXPECT_TRUE (isTheInputUnchanged (readAudio (result (WineProbe::files::bypassed))));
}

TEST_F (WineVst3, StateRoundTripRestoresSettingsBypassAndSound)
{
    const auto restored = readParameterValues (result (WineProbe::files::restoredValues));
    expectTheSettledSettings (restored);
    // Stops here if the helper gave up, since at() below would throw on a table without the
    // bypass.
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_EQ (restored.at (std::to_string (0x62797073)), 1.0) << "the bypass was saved on";

    // Bypass off again and the plug-in reset: the restored settings sound as when first set.
    const auto windows = readAudio (result (WineProbe::files::restored));
    ASSERT_EQ (windows.getNumSamples(), WineProbe::numSamples);
    // The restored settings were in place before the plug-in started again, so the reference is
    // rendered with them applied before prepareToPlay.
    EXPECT_LT (differenceLevelDb (renderOnLinux (SettingsApplied::beforePrepare), windows), -100.0);
}

TEST_F (WineVst3, ForgedTrailerSizeRestoresTheSettingsAndLeavesTheBypass)
{
    // The probe restored its saved state once more with the trailer's size forged to 0x7ffffff0
    // (the bypass was off by then): the module's guard cuts the trailer, the processor's part loads.
    const auto restored = readParameterValues (result (WineProbe::files::forgedValues));
    expectTheSettledSettings (restored);
    ASSERT_FALSE (HasFatalFailure());

    // The saved state had the bypass on, so a value of 1 would mean that the private data had been
    // read in spite of its forged size. Zero is the value from before this restore.
    EXPECT_EQ (restored.at (std::to_string (0x62797073)), 0.0) << "the forged private data set the bypass";
}

TEST_F (WineVst3, SavedComponentStateIsTheProcessorStateWithThePrivateTrailer)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (result (WineProbe::files::state).loadFileAsData (saved));

    // JUCE's host keeps the component's state as base64 in an XML container.
    const auto container = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    // Each step needs the one before it: the XML container, its component element, then the
    // decoded bytes. A failure stops the test at the layer that is broken.
    ASSERT_NE (container, nullptr);
    const auto* component = container->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (component->getAllSubText()));

    const juce::String marker ("JUCEPrivateData");
    // Signed on purpose of the subtraction below: an oversized private size then gives a negative
    // processor size, which the assertion catches, instead of wrapping round to a huge one.
    const auto size = (juce::int64) state.getSize();
    // The fixed parts of the trailer take 8 + 8 + 15 = 31 bytes, so a shorter state would put the
    // reads from the end outside the block.
    ASSERT_GT (size, 31);

    const auto* bytes = static_cast<const char*> (state.getData());
    ASSERT_EQ (juce::String (bytes + size - 15, 15), marker);

    // From the front, the state holds the processor's part, eight zero bytes, the private data,
    // its size as a 64-bit little-endian number, and the 15-character marker. The size thus starts
    // 15 + 8 = 23 bytes before the end. With 1000 bytes and a private size of 40, the processor's
    // part is 929 bytes and the private data starts at 937.
    const auto privateSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + size - 23);
    const auto processorSize = size - privateSize - 31;
    // Both limits have to hold before the reads below, which use these numbers as offsets into the
    // block.
    ASSERT_GT (privateSize, 0);
    ASSERT_GE (processorSize, 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + processorSize), 0);

    // The offset of 8 skips the zero bytes. The private data is a ValueTree whose type has the
    // same name as the marker.
    const auto trailer = juce::ValueTree::readFromData (bytes + processorSize + 8, (size_t) privateSize);
    EXPECT_EQ (trailer.getType().toString(), marker);
    EXPECT_TRUE ((bool) trailer.getProperty ("Bypass"));

    // The processor's part opens in the Linux build with the same settings.
    SonavexAudioProcessor linuxProcessor;
    // Passes the processor's bytes without the trailer, which belongs to the VST3 wrapper and not
    // to the processor's own format.
    linuxProcessor.setStateInformation (bytes, (int) processorSize);

    for (const auto& [id, value] : settledSettingValues())
        EXPECT_NEAR (linuxProcessor.getParameterState().getParameter (id)->getValue(), value, 1.0e-6) << id;
}
