// The tool's reading of value texts: what it accepts must mean exactly what the plug-in's own
// conversion makes of it (checked through the hosted VST3, whose texts are the plug-in's), and
// what the plug-in would silently absorb is refused. The LV2 path depends on this agreement:
// JUCE's LV2 host carries none of the plug-in's text conversions.

#include <gtest/gtest.h>

#include "HostingTestSupport.h"
#include "tools/ParameterCatalogue.h"
#include "tools/ParameterValueText.h"

namespace
{
    struct Accepted
    {
        const char* id;
        const char* text;
        float value;            // real value
        const char* shown;      // the plug-in's text for it
    };

    const Accepted accepted[] {
        { "High-frequency",    "8 kHz",      8000.0f,  "8.00 kHz" },
        { "High-frequency",    "8k",         8000.0f,  "8.00 kHz" },
        { "High-frequency",    "2.5kHz",     2500.0f,  "2.50 kHz" },
        { "Low-frequency",     "440",        440.0f,   "440 Hz" },
        { "Low-frequency",     " 440 hz ",   440.0f,   "440 Hz" },
        { "Low-frequency",     "20 Hz",      20.0f,    "20 Hz" },
        { "Low-frequency",     "20 kHz",     20000.0f, "20.00 kHz" },
        { "Low Mids-gain",     "+6 dB",      1.995262f, "6.0 dB" },
        { "Low Mids-gain",     "-3.5",       0.668344f, "-3.5 dB" },
        { "Low Mids-gain",     "+24 dB",     15.848932f, "24.0 dB" },
        { "Low Mids-gain",     "-24 dB",     0.0630957f, "-24.0 dB" },
        { "output",            "0 dB",       1.0f,     "0.0 dB" },
        { "output",            "-6",         0.501187f, "-6.0 dB" },
        { "output",            "+6.02 dB",   1.999862f, "6.0 dB" },
        { "output",            "-120 dB",    0.0f,     "-100.0 dB" },
        { "Highest-quality",   "2.5",        2.5f,     "2.5" },
        { "Highest-quality",   "10",         10.0f,    "10.0" },
        { "Highest-quality",   "0.1",        0.1f,     "0.1" },
        { "Lowest-type",       "High Pass",  1.0f,     "High Pass" },
        { "Lowest-type",       "low pass",   11.0f,    "Low Pass" },
        { "Lowest-type",       "1st All Pass", 6.0f,   "1st All Pass" },
        { "Lowest-type",       "No Filter",  0.0f,     "No Filter" },
        { "High-active",       "bypassed",   0.0f,     "bypassed" },
        { "High-active",       "Active",     1.0f,     "active" },
    };

    struct Refused
    {
        const char* id;
        const char* text;
        const char* reason;
    };

    // Each of these the plug-in would take without a word: as 0 dB, 20 Hz, Q 0.1, "No Filter",
    // bypassed, or clamped to the range.
    const Refused refused[] {
        { "Low Mids-gain",   "loud",        "not a level" },
        { "Low Mids-gain",   "dB",          "not a level" },
        { "Low Mids-gain",   "",            "not a level" },
        { "Low Mids-gain",   "+6 dBu",      "unknown unit" },
        { "Low Mids-gain",   "+30 dB",      "outside -24 dB to +24 dB" },
        { "output",          "max",         "not a level" },
        { "output",          "+7 dB",       "outside silence to +6.02 dB" },
        { "High-frequency",  "kHz",         "not a frequency" },
        { "High-frequency",  "eight k",     "not a frequency" },
        { "High-frequency",  "8 bananas",   "unknown unit" },
        { "High-frequency",  "30 kHz",      "outside 20 Hz to 20 kHz" },
        { "High-frequency",  "10",          "outside 20 Hz to 20 kHz" },
        { "Low-quality",     "wide",        "not a quality" },
        { "Low-quality",     "2 octaves",   "not a quality" },
        { "Low-quality",     "0.05",        "outside 0.1 to 10" },
        { "Lowest-type",     "Bell",        "not a filter type" },
        { "Lowest-type",     "8",           "not a filter type" },
        { "High-active",     "on",          "neither 'active' nor 'bypassed'" },
        { "High-active",     "1",           "neither 'active' nor 'bypassed'" },
    };
}

TEST (ParameterValueText, AcceptedTextsMeanWhatThePluginMakesOfThem)
{
    auto plugin = HostingTestSupport::load (HostedPlugin::Format::vst3);
    ASSERT_NE (plugin, nullptr);

    for (auto& c : accepted)
    {
        SCOPED_TRACE (juce::String (c.id) + " = '" + c.text + "'");
        const auto* entry = ParameterCatalogue::find (c.id);
        ASSERT_NE (entry, nullptr);

        const auto reading = ParameterValueText::read (*entry, c.text);
        ASSERT_TRUE (reading.ok()) << reading.error;
        EXPECT_NEAR (reading.value, c.value, 1.0e-5f * (entry->end - entry->start));

        // The plug-in reads the tool's canonical text as the same value (up to the step it snaps
        // every value to)...
        auto* parameter = plugin->findParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        const auto range = entry->end - entry->start;
        const auto normalised = (reading.value - entry->start) / range;
        EXPECT_NEAR (parameter->getValueForText (reading.canonicalText), normalised,
                     HostingTestSupport::snapTolerance (c.id) / range + 1.0e-6f);

        // ...and shows that value with the text the tool formats for LV2.
        EXPECT_EQ (parameter->getText (normalised, 100), c.shown);
        EXPECT_EQ (ParameterValueText::format (*entry, reading.value), c.shown);
    }
}

TEST (ParameterValueText, RefusesWhatThePluginWouldAbsorb)
{
    for (auto& c : refused)
    {
        SCOPED_TRACE (juce::String (c.id) + " = '" + c.text + "'");
        const auto* entry = ParameterCatalogue::find (c.id);
        ASSERT_NE (entry, nullptr);

        const auto reading = ParameterValueText::read (*entry, c.text);
        EXPECT_FALSE (reading.ok());
        EXPECT_TRUE (reading.error.contains (c.reason)) << reading.error;
    }
}

TEST (ParameterCatalogue, HostIDsAreDistinct)
{
    // A clash would make two parameters one in the hosted plug-in's eyes.
    std::set<juce::String> vst3, lv2;

    for (auto& entry : ParameterCatalogue::getEntries())
    {
        vst3.insert (ParameterCatalogue::getVst3ParameterID (entry.id));
        lv2.insert (ParameterCatalogue::getLv2PortSymbol (entry.id));
    }

    EXPECT_EQ (ParameterCatalogue::getEntries().size(), 31u);
    EXPECT_EQ (vst3.size(), 31u);
    EXPECT_EQ (lv2.size(), 31u);
    EXPECT_EQ (ParameterCatalogue::getLv2PortSymbol ("Low Mids-gain"), "Low_Mids_gain");
}
