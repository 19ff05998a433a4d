// The built plug-in as JUCE's own hosting sees it, once per format: parameters found by their
// string IDs, audio shaped as the settings say, and the state surviving a host round trip.

#include <gtest/gtest.h>

#include "HostingTestSupport.h"
#include "tools/ParameterCatalogue.h"

using Format = HostedPlugin::Format;
using Kind = ParameterCatalogue::Kind;

namespace
{
    juce::String nameOf (Kind kind)
    {
        switch (kind)
        {
            case Kind::output:    return "Output";
            case Kind::type:      return "Filter Type";
            case Kind::frequency: return "Frequency";
            case Kind::quality:   return "Quality";
            case Kind::gain:      return "Gain";
            case Kind::active:    return "Active";
        }

        return {};
    }

    juce::String groupNameOf (const juce::String& id)
    {
        return id == "output" ? juce::String ("Globals") : id.upToLastOccurrenceOf ("-", false, false);
    }

    struct ToneCase
    {
        const char* name;
        std::vector<juce::String> settings;
        double frequency;
        double minDb, maxDb;
    };

    // Expected levels follow from the filter designs: a peak gives its gain at its centre, a
    // second-order high pass with Q 0.707 and a first-order one are 3 dB down at the corner,
    // an all pass and a band pass at its centre have unity gain.
    const ToneCase toneCases[] {
        { "Defaults",            {},                                                        1000.0,  -0.1,   0.1 },
        { "PeakBoost",           { "Low Mids-frequency=1 kHz", "Low Mids-gain=+12 dB" },    1000.0,  11.9,  12.1 },
        { "PeakCut",             { "Low Mids-frequency=1k", "Low Mids-gain=-9" },           1000.0,  -9.1,  -8.9 },
        { "PeakBypassed",        { "Low Mids-frequency=1 kHz", "Low Mids-gain=+12 dB",
                                   "Low Mids-active=bypassed" },                            1000.0,  -0.1,   0.1 },
        { "PeakFarAway",         { "Low Mids-frequency=100 Hz", "Low Mids-gain=+12 dB",
                                   "Low Mids-quality=4" },                                  4000.0,  -0.2,   0.2 },
        { "OutputGain",          { "output=-6 dB" },                                        1000.0,  -6.1,  -5.9 },
        { "HighPassCorner",      { "Lowest-frequency=1 kHz" },                              1000.0,  -3.11, -2.91 },
        { "FirstOrderHighPass",  { "Lowest-type=1st High Pass", "Lowest-frequency=1 kHz" }, 1000.0,  -3.11, -2.91 },
        { "NotchCentre",         { "Low Mids-type=Notch", "Low Mids-frequency=1 kHz" },     1000.0, -200.0, -40.0 },
        { "LowPassTwoOctaves",   { "Highest-frequency=2 kHz" },                             8000.0, -200.0, -20.0 },
        { "AllPassUnity",        { "High Mids-type=All Pass" },                             1000.0,  -0.1,   0.1 },
        { "BandPassCentre",      { "Low Mids-type=Band Pass" },                              500.0,  -0.1,   0.1 },
        { "BandPassFarAway",     { "Low Mids-type=Band Pass" },                             8000.0, -200.0, -20.0 },
        { "NoFilterUnity",       { "Lowest-type=No Filter", "Lowest-frequency=1 kHz" },     1000.0,  -0.1,   0.1 },
    };

    const std::vector<juce::String> storedSettings {
        "Low Mids-gain=+6 dB", "High-frequency=8 kHz", "Lowest-type=1st High Pass",
        "High-active=bypassed", "Low-quality=2.5", "output=-3 dB", "Highest-type=Notch"
    };
}

class HostedPluginTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = HostingTestSupport::load (GetParam());
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<HostedPlugin> plugin;
};

TEST_P (HostedPluginTest, FindsEveryParameterByItsStringID)
{
    // The lookup goes by the IDs each wrapper derives from our string IDs; the host's own
    // names and groups must agree with it for every one of the 31. The LV2's control ports carry
    // the band in their names ("Low Mids Gain"); the VST3's parameters have their groups for it.
    const auto& tree = plugin->getInstance().getParameterTree();

    for (auto& entry : ParameterCatalogue::getEntries())
    {
        auto* parameter = plugin->findParameter (entry.id);
        ASSERT_NE (parameter, nullptr) << entry.id;
        const auto withBand = GetParam() == Format::lv2 && entry.kind != ParameterCatalogue::Kind::output;
        EXPECT_EQ (parameter->getName (100), (withBand ? groupNameOf (entry.id) + " " : juce::String()) + nameOf (entry.kind)) << entry.id;

        const auto groups = tree.getGroupsForParameter (parameter);
        ASSERT_FALSE (groups.isEmpty()) << entry.id;
        EXPECT_EQ (groups.getLast()->getName(), groupNameOf (entry.id)) << entry.id;
    }
}

TEST_P (HostedPluginTest, ShowsTheDefaultsInThePluginsTexts)
{
    const std::pair<const char*, const char*> expected[] {
        { "output", "0.0 dB" },        { "Lowest-type", "High Pass" }, { "Lowest-frequency", "20 Hz" },
        { "Low-type", "Low Shelf" },   { "Low Mids-quality", "0.7" },  { "High Mids-frequency", "1.00 kHz" },
        { "High-type", "High Shelf" }, { "Highest-frequency", "12.00 kHz" }, { "Highest-active", "active" },
    };

    for (auto& [id, text] : expected)
        EXPECT_EQ (plugin->getParameterText (id), text) << id;
}

TEST_P (HostedPluginTest, ShapesToneAsTheSettingsSay)
{
    for (auto& tone : toneCases)
    {
        SCOPED_TRACE (tone.name);
        auto fresh = HostingTestSupport::load (GetParam());
        ASSERT_NE (fresh, nullptr);
        HostingTestSupport::apply (*fresh, tone.settings);

        for (auto gain : HostingTestSupport::measureGainDb (*fresh, tone.frequency))
        {
            EXPECT_GE (gain, tone.minDb);
            EXPECT_LE (gain, tone.maxDb);
        }
    }
}

TEST_P (HostedPluginTest, StateRoundTripRestoresValuesAndSound)
{
    HostingTestSupport::apply (*plugin, storedSettings);
    const auto state = plugin->getState();
    ASSERT_GT (state.getSize(), 0u);

    auto restored = HostingTestSupport::load (GetParam());
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->setState (state).wasOk());
    restored->applyPendingChanges();

    for (auto& entry : ParameterCatalogue::getEntries())
    {
        EXPECT_EQ (restored->getParameterText (entry.id), plugin->getParameterText (entry.id)) << entry.id;
        EXPECT_NEAR (restored->getParameterValue (entry.id), plugin->getParameterValue (entry.id),
                     HostingTestSupport::snapTolerance (entry.id)) << entry.id;
    }

    EXPECT_EQ (restored->getParameterText ("Low Mids-gain"), "6.0 dB");
    EXPECT_EQ (restored->getParameterText ("High-frequency"), "8.00 kHz");
    EXPECT_EQ (restored->getParameterText ("Lowest-type"), "1st High Pass");
    EXPECT_EQ (restored->getParameterText ("Highest-type"), "Notch");
    EXPECT_EQ (restored->getParameterText ("High-active"), "bypassed");

    // The same input gives the same output: the restored instance filters as the original.
    auto original = HostingTestSupport::makeSine (2, 8192, 500.0, HostingTestSupport::sampleRate);
    auto copy = original;
    HostingTestSupport::processAll (*plugin, original);
    HostingTestSupport::processAll (*restored, copy);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_NEAR (copy.getSample (channel, i), original.getSample (channel, i), 1.0e-6f) << i;
}

TEST_P (HostedPluginTest, RejectsStateOfTheOtherFormat)
{
    auto other = HostingTestSupport::load (GetParam() == Format::vst3 ? Format::lv2 : Format::vst3);
    ASSERT_NE (other, nullptr);

    const auto result = plugin->setState (other->getState());
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("other --format")) << result.getErrorMessage();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return HostedPlugin::getFormatName (testInfo.param).toStdString(); });

// A project saved by JUCE's hosting holds the component state base64-encoded in its XML; a forged
// size in that state's JUCE trailer (0x7ffffff0 once crashed the host) is cut off by the module:
// the settings restore, the bypass stays off, the plug-in keeps running.
TEST (HostedPluginState, ForgedTrailerInAJuceHostsProjectRestoresTheSettings)
{
    auto plugin = HostingTestSupport::load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->setParameterFromText ("Low Mids-gain", "+6 dB").wasOk());
    plugin->applyPendingChanges();

    auto xml = juce::AudioProcessor::getXmlFromBinary (plugin->getState().getData(), (int) plugin->getState().getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock componentState;
    ASSERT_TRUE (componentState.fromBase64Encoding (component->getAllSubText()));
    ASSERT_GT (componentState.getSize(), 23u);
    const juce::int64 forgedSize = 0x7ffffff0;
    componentState.copyFrom (&forgedSize, (int) componentState.getSize() - 23, 8); // little-endian host
    component->deleteAllTextElements();
    component->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock forged;
    juce::AudioProcessor::copyXmlToBinary (*xml, forged);

    auto restored = HostingTestSupport::load (Format::vst3);
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->setState (forged).wasOk());
    restored->applyPendingChanges();
    EXPECT_EQ (restored->getParameterText ("Low Mids-gain"), "6.0 dB");

    auto signal = HostingTestSupport::makeSine (2, 4096, 500.0, HostingTestSupport::sampleRate);
    HostingTestSupport::processAll (*restored, signal);
    EXPECT_GT (signal.getMagnitude (0, 0, signal.getNumSamples()), 0.1f);
}

// The VST3 wrapper offers every layout with equal input and output that VST3 speaker
// arrangements can express; the LV2 bundle declares stereo only.
TEST (HostedPluginLayouts, Vst3FiltersEveryChannelOfEachLayout)
{
    for (auto channels : { 1, 3, 6, 8 })
    {
        SCOPED_TRACE (channels);
        auto plugin = HostingTestSupport::load (Format::vst3, channels);
        ASSERT_NE (plugin, nullptr);
        HostingTestSupport::apply (*plugin, { "Low Mids-frequency=1 kHz", "Low Mids-gain=+12 dB" });

        const auto gains = HostingTestSupport::measureGainDb (*plugin, 1000.0);
        ASSERT_EQ ((int) gains.size(), channels);

        for (auto gain : gains)
            EXPECT_NEAR (gain, 12.0, 0.1);
    }
}

TEST (HostedPluginLayouts, RefusesWhatTheFormatCannotCarry)
{
    const std::pair<Format, int> refused[] { { Format::lv2, 1 }, { Format::lv2, 3 }, { Format::vst3, 9 },
                                             { Format::vst3, 40 } };

    for (auto& [format, channels] : refused)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (format, HostingTestSupport::getBundle (format), 48000.0, 512, channels, error);
        EXPECT_EQ (plugin, nullptr) << HostedPlugin::getFormatName (format) << " " << channels;
        EXPECT_TRUE (error.contains ("does not accept " + juce::String (channels) + "-channel audio")) << error;
    }
}

TEST (HostedPluginLayouts, RunsAtTheInputsSampleRate)
{
    // A corner set in hertz stays at that frequency whatever the rate.
    for (auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = HostingTestSupport::load (Format::vst3, 2, rate);
        ASSERT_NE (plugin, nullptr);
        HostingTestSupport::apply (*plugin, { "Lowest-frequency=2 kHz" });

        for (auto gain : HostingTestSupport::measureGainDb (*plugin, 2000.0))
            EXPECT_NEAR (gain, -3.01, 0.1);
    }
}
