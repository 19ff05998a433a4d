// The built Sonavex.lv2 as an LV2 host sees it, hosted with lilv: its ports, the sound they make
// (against the processor linked in, and against the filter designs), the block-length options
// hosts send, and the state in lilv's form, including a session saved by the earlier LV2 build.

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "common/CookbookFilter.h"
#include "common/ExpectedParameters.h"
#include "common/SineProbe.h"
#include "common/StoredTree.h"
#include "engine/SonavexAudioProcessor.h"
#include "Lv2PluginHost.h"

namespace
{
    // The plug-in host and the linked-in reference both use this rate and, in most tests, this
    // block size. Equal block edges are what allow their outputs to be compared for a difference
    // of exactly zero.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const std::string rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

    using Settings = std::vector<std::pair<std::string, double>>; // parameter ID, plain value

    // The length test keeps size() - 5 from wrapping on short IDs. The output level has no "-gain"
    // suffix but is a gain all the same, so it is named separately.
    bool isGain (const ExpectedParameter& p) { return p.id == "output" || (p.id.size() > 5 && p.id.compare (p.id.size() - 5, 5, "-gain") == 0); }

    std::string expectedName (const ExpectedParameter& p) { return p.id == "output" ? p.name : p.groupName + " " + p.name; }

    /** What the host's port holds for a plain value: decibels for gains (0 is -100 dB). */
    double toPortValue (const ExpectedParameter& p, double plain)
    {
        if (! isGain (p))
            return plain;

        // Calculated in float: a gain of 0.5 becomes about -6.02 dB and 2.0 about +6.02 dB. Gains
        // too small for the range stop at -100, and zero never reaches log10.
        return plain > 0.0 ? std::max (-100.0, (double) (20.0f * std::log10 ((float) plain))) : -100.0;
    }

    // Counts 0.001 steps up from the smallest gain, so the value lies on the parameter's grid and
    // snapping leaves it alone. gainStep (1932) is 0.0631 + 1.932 = 1.9951, about +6 dB.
    double gainStep (int steps) { return minimumBandGain() + 0.001 * steps; }

    /** A value for every port, each a legal value of its parameter and, but for the active flags
        (all on), none of them its default. */
    Settings everyPortSettings()
    {
        Settings settings { { "output", 0.75 } };
        const double types[] { 8, 9, 3, 9, 3, 8 }; // shelves and bells: frequency, quality and gain all count

        for (size_t b = 0; b < expectedBands().size(); ++b)
        {
            const std::string prefix = expectedBands()[b].prefix;
            settings.push_back ({ prefix + "-type", types[b] });
            // Rounded to the whole-hertz grid and within 20 to 20000: the lowest band gets 20 *
            // 1.5 + 30 = 60 Hz, the highest 12000 * 1.5 + 30 = 18030 Hz.
            settings.push_back ({ prefix + "-frequency", std::round (expectedBands()[b].frequency * 1.5 + 30.0) });
            settings.push_back ({ prefix + "-quality", 0.5 + 0.25 * (double) b });
            // Runs from step 200 (0.263, about -11.6 dB) for the first band to step 3200 (3.263,
            // about +10.3 dB) for the last, so both cuts and boosts occur.
            settings.push_back ({ prefix + "-gain", gainStep (200 + 600 * (int) b) });
            settings.push_back ({ prefix + "-active", 1.0 });
        }

        return settings;
    }

    AudioChannels testSignal (int numSamples)
    {
        // The seed is fixed, so every call with the same length returns the same samples; tests
        // rely on that when they feed two instances separately. The noise puts energy into all
        // bands, and the different tones keep the left and right channels distinguishable.
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.05f);
        auto left = SineProbe::makeSine (2000.0, sampleRate, numSamples, 0.3);
        auto right = SineProbe::makeSine (150.0, sampleRate, numSamples, 0.3);

        for (auto& s : left) s += noise (random);
        for (auto& s : right) s += noise (random);

        return { left, right };
    }

    float maximumDifference (const AudioChannels& a, const AudioChannels& b)
    {
        // A different number of channels gives infinity, which fails every upper bound. Samples
        // are compared up to the shorter length. A NaN difference leaves worst as it was, so
        // finiteness is checked separately with allFinite().
        float worst = a.size() == b.size() ? 0.0f : std::numeric_limits<float>::infinity();

        for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
            for (size_t i = 0; i < std::min (a[c].size(), b[c].size()); ++i)
                worst = std::max (worst, std::abs (a[c][i] - b[c][i]));

        return worst;
    }

    bool allFinite (const AudioChannels& channels)
    {
        for (const auto& c : channels)
            if (! std::all_of (c.begin(), c.end(), [] (float s)
                               { return std::isfinite (s); }))
                return false;

        return true;
    }

    /** The processor driven directly, as the reference of the LV2 output. */
    class ReferenceProcessor
    {
    public:
        // Prepared with the same rate and block size as the hosted plug-in. Parameters that set()
        // does not name keep their defaults.
        ReferenceProcessor()
        {
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        ~ReferenceProcessor() { processor.releaseResources(); }

        void set (const Settings& settings)
        {
            // Settings hold plain values, while setValueNotifyingHost() takes 0 to 1, hence the
            // conversion. An ID the processor does not know is passed over.
            for (const auto& [id, value] : settings)
                if (auto* parameter = processor.getParameterState().getParameter (id))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
        }

        // Cuts the input into blocks of 512 and shortens the last one: 48000 samples make 93 full
        // blocks and one of 384. The processor is not reset between calls, so filter memory
        // carries over, and a comparison holds only if the other side has processed the same
        // signals before.
        AudioChannels process (const AudioChannels& input)
        {
            AudioChannels result (2);
            const auto length = (int) input.front().size();
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int start = 0; start < length; start += blockSize)
            {
                const auto count = std::min (blockSize, length - start);
                // The last argument avoids reallocation, so the shorter final block reuses the
                // memory. The old contents need not be kept, as both channels are overwritten
                // next.
                buffer.setSize (2, count, false, false, true);

                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, input[(size_t) c].data() + start, count);

                processor.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    result[(size_t) c].insert (result[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + count);
            }

            return result;
        }

    private:
        SonavexAudioProcessor processor;
    };

    // JUCE's base64 form of a block (the byte count, '.', six bits a character, least significant
    // first), read back independently of JUCE.
    std::vector<std::uint8_t> decodeStateString (const std::string& text)
    {
        // A character's position is its value: '.' is 0, 'A' is 1 and '+' is 63.
        static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        const auto dot = text.find ('.');
        // The number before the dot sets the size, and the bytes start at zero because the loop
        // only sets bits. The text has to begin with a number, as std::stoul throws otherwise.
        std::vector<std::uint8_t> bytes ((size_t) std::stoul (text.substr (0, dot)));

        // Bits are numbered through the whole block. In "1.BA", 'B' is 2 and sets bit 1, 'A' is 1
        // and sets bit 6, so the byte is 2 + 64 = 66. The last character's bits beyond the
        // declared size are dropped.
        for (size_t i = dot + 1, bit = 0; i < text.size(); ++i, bit += 6)
            for (size_t k = 0, value = alphabet.find (text[i]); k < 6; ++k)
                if ((bit + k) / 8 < bytes.size() && ((value >> k) & 1) != 0)
                    bytes[(bit + k) / 8] |= (std::uint8_t) (1u << ((bit + k) % 8));

        return bytes;
    }

    // The processor's state inside a saved session: the text of the state key.
    std::string findStateString (const std::string& session)
    {
        const auto key = session.find ("StateString>");
        // Takes the text between the next two quotes after the key. Without the key, start wraps
        // round to 0, but the return below then gives an empty string without using it.
        const auto start = session.find ('"', key) + 1;
        return key == std::string::npos ? std::string() : session.substr (start, session.find ('"', start) - start);
    }

    std::optional<StoredTree> storedTreeOf (const std::string& session)
    {
        const auto text = findStateString (session);

        // Covers a missing key and an empty state alike, before decodeStateString() would throw on
        // the missing number.
        if (text.empty())
            return std::nullopt;

        const auto bytes = decodeStateString (text);
        return StoredTree::parse (bytes.data(), bytes.size());
    }

    double storedValue (const StoredTree& tree, const std::string& id)
    {
        for (const auto& child : tree.children)
            if (child.type == "PARAM" && child.getString ("id") == id)
                return child.getNumber ("value").value_or (NAN);

        // NAN fails every EXPECT_NEAR, so a parameter absent from the state shows up as a failed
        // comparison.
        return NAN;
    }

    const std::string fixtureSession = SONAVEX_LV2_SESSIONS "/patch-property-lv2/state.ttl";

    // What the session of the patch-property LV2 holds (tests/packaging/lv2/sessions).
    Settings fixtureSettings()
    {
        // Only these six differ from the defaults; the others are expected at their default
        // values. The gain is 1.9951, about +6 dB.
        return { { "Low Mids-gain", gainStep (1932) }, { "High Mids-frequency", 2500.0 }, { "Low-quality", 2.5 }, { "Highest-type", 10.0 }, { "Lowest-active", 0.0 }, { "output", 0.5 } };
    }
}

// Holds the JUCE initialiser as a member, so JUCE is up before a test body creates its hosts and
// goes down only after they are destroyed. The three aliases below share it and only group the
// tests by name.
class Lv2Test : public ::testing::Test
{
protected:
    std::unique_ptr<Lv2PluginHost> makeHost (Lv2PluginHost::BlockLengthOption option = Lv2PluginHost::BlockLengthOption::int32,
                                             int maximumBlock = blockSize)
    {
        auto host = std::make_unique<Lv2PluginHost> (SONAVEX_LV2_BUNDLE, SONAVEX_LV2_URI, sampleRate, maximumBlock, option);
        // An ASSERT cannot be used in a function that returns a value, so the host comes back even
        // when loading failed. Tests check isReady() themselves before relying on it.
        EXPECT_TRUE (host->isReady()) << host->getError();
        return host;
    }

    static void setPorts (Lv2PluginHost& host, const Settings& settings)
    {
        // Takes the same ID and plain value pairs as ReferenceProcessor::set() and translates them
        // for the port: "Low Mids-gain" with 1.0 becomes port "Low_Mids_gain" with 0 dB.
        for (const auto& [id, plain] : settings)
            EXPECT_TRUE (host.setPort (expectedPortSymbol (id), (float) toPortValue (expectedParameter (id), plain))) << id;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

using Lv2Bundle = Lv2Test;
using Lv2Processing = Lv2Test;
using Lv2State = Lv2Test;

//==================================================================================================
TEST_F (Lv2Bundle, PortsAreStereoAudioOneControlPerParameterInTheirOrderAndTheLatency)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());
    const auto* plugin = host->getPlugin();

    // Lilv returns this name as a new node that the caller frees, whereas the port symbols read
    // below belong to the plug-in and must not be freed.
    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Sonavex");
    lilv_node_free (name);

    std::vector<std::string> symbols { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" };

    for (const auto& parameter : expectedParameters())
        symbols.push_back (expectedPortSymbol (parameter.id));

    symbols.push_back ("latency");
    // Four audio ports, 31 parameters and the latency make 36. A wrong count stops the test here,
    // before the loop asks for an index that does not exist.
    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), symbols.size());

    for (uint32_t i = 0; i < symbols.size(); ++i)
        EXPECT_EQ (lilv_node_as_string (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, i))), symbols[i]);

    EXPECT_EQ (expectedPortSymbol ("Low Mids-gain"), "Low_Mids_gain");

    // Hosts learn the latency from this port; no patch properties duplicate the ports.
    auto* latency = lilv_new_uri (host->getWorld(), LV2_CORE__latency);
    auto* writable = lilv_new_uri (host->getWorld(), "http://lv2plug.in/ns/ext/patch#writable");
    EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin), (uint32_t) symbols.size() - 1);
    // Lilv returns null when nothing matches, so the expected result leaves no list to free.
    EXPECT_EQ (lilv_world_find_nodes (host->getWorld(), lilv_plugin_get_uri (plugin), writable, nullptr), nullptr);
    lilv_node_free (latency);
    lilv_node_free (writable);

    auto* hardRt = lilv_new_uri (host->getWorld(), LV2_CORE__hardRTCapable);
    auto* features = lilv_plugin_get_optional_features (plugin);
    EXPECT_TRUE (lilv_nodes_contains (features, hardRt));
    lilv_nodes_free (features);
    lilv_node_free (hardRt);
}

TEST_F (Lv2Bundle, ControlPortsCarryTheParametersNamesGroupsUnitsRangesAndChoices)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());
    auto* world = host->getWorld();
    const auto* plugin = host->getPlugin();
    const auto uri = [&] (const char* text)
    { return lilv_new_uri (world, text); };
    // These nodes are made once, compared against every port, and freed together after the loop.
    auto* unitPredicate = uri (LV2_UNITS__unit);
    auto* hz = uri (LV2_UNITS__hz);
    auto* db = uri (LV2_UNITS__db);
    auto* groupPredicate = uri (LV2_PORT_GROUPS__group);
    auto* namePredicate = uri (LV2_CORE__name);
    auto* logarithmic = uri (LV2_PORT_PROPS__logarithmic);
    auto* enumeration = uri (LV2_CORE__enumeration);
    auto* integer = uri (LV2_CORE__integer);
    auto* toggled = uri (LV2_CORE__toggled);

    for (const auto& parameter : expectedParameters())
    {
        SCOPED_TRACE (parameter.id);
        auto* symbol = lilv_new_string (world, expectedPortSymbol (parameter.id).c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        auto* portName = lilv_port_get_name (plugin, port);
        EXPECT_EQ (lilv_node_as_string (portName), expectedName (parameter));
        lilv_node_free (portName);

        LilvNode *defaultNode, *minimumNode, *maximumNode;
        lilv_port_get_range (plugin, port, &defaultNode, &minimumNode, &maximumNode);
        ASSERT_TRUE (defaultNode != nullptr && minimumNode != nullptr && maximumNode != nullptr);
        // Gains are compared in decibels with a fixed tolerance, since they pass through a float
        // logarithm. The others scale with their range: 0.02 Hz for a frequency with its maximum
        // of 20000.
        const auto tolerance = isGain (parameter) ? 1.0e-4 : 1.0e-6 * parameter.maximum;
        EXPECT_NEAR (lilv_node_as_float (minimumNode), toPortValue (parameter, parameter.minimum), tolerance);
        EXPECT_NEAR (lilv_node_as_float (maximumNode), toPortValue (parameter, parameter.maximum), tolerance);
        // The default is snapped first, and for band gains that matters: 1.0 lies between grid
        // steps 936 and 937, so hosts see 1.0000957, about 0.0008 dB, which is outside the
        // tolerance around 0 dB.
        EXPECT_NEAR (lilv_node_as_float (defaultNode), toPortValue (parameter, parameter.snap (parameter.defaultValue)), tolerance);
        lilv_node_free (defaultNode);
        lilv_node_free (minimumNode);
        lilv_node_free (maximumNode);

        // The group: the band's, named after it ("Globals" for the output).
        auto* groups = lilv_port_get_value (plugin, port, groupPredicate);
        // Exactly one group is required here because the checks below take the first node without
        // looking for others.
        ASSERT_EQ (lilv_nodes_size (groups), 1u);
        auto* groupName = lilv_world_get (world, lilv_nodes_get_first (groups), namePredicate, nullptr);
        ASSERT_NE (groupName, nullptr);
        EXPECT_EQ (lilv_node_as_string (groupName), parameter.groupName);
        // The group's URI is the plug-in's own with the group ID as fragment, for instance
        // "#band2" for the Low Mids.
        EXPECT_EQ (std::string (lilv_node_as_uri (lilv_nodes_get_first (groups))), std::string (SONAVEX_LV2_URI "#") + parameter.groupId);
        lilv_node_free (groupName);
        lilv_nodes_free (groups);

        auto* units = lilv_port_get_value (plugin, port, unitPredicate);
        const auto isFrequency = parameter.label == "Frequency";
        EXPECT_EQ (lilv_nodes_contains (units, hz), isFrequency);
        EXPECT_EQ (lilv_nodes_contains (units, db), isGain (parameter));
        // The size check rules out a further unit beside the expected one, and any unit at all on
        // quality, type and active ports.
        EXPECT_EQ (lilv_nodes_size (units), isFrequency || isGain (parameter) ? 1u : 0u);
        lilv_nodes_free (units);

        EXPECT_EQ (lilv_port_has_property (plugin, port, logarithmic), isFrequency);
        // In the expected table a step count of 11 occurs only for the filter types and 1 only for
        // the active flags, so the count is enough to tell the kinds apart.
        EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration), parameter.stepCount == 11);
        EXPECT_EQ (lilv_port_has_property (plugin, port, integer), parameter.stepCount == 11);
        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), parameter.stepCount == 1);

        // The types: the twelve names, valued by index.
        auto* points = lilv_port_get_scale_points (plugin, port);
        EXPECT_EQ (lilv_scale_points_size (points), parameter.stepCount == 11 ? 12u : 0u);

        LILV_FOREACH (scale_points, it, points)
        {
            const auto* point = lilv_scale_points_get (points, it);
            const auto value = lilv_node_as_float (lilv_scale_point_get_value (point));
            // The value is used as an index into the twelve names, so a fraction or an
            // out-of-range number has to stop the test first.
            ASSERT_TRUE (value >= 0.0f && value <= 11.0f && value == std::floor (value));
            EXPECT_EQ (lilv_node_as_string (lilv_scale_point_get_label (point)), expectedFilterTypeNames()[(size_t) value]);
        }

        lilv_scale_points_free (points);
    }

    for (auto* node : { unitPredicate, hz, db, groupPredicate, namePredicate, logarithmic, enumeration, integer, toggled })
        lilv_node_free (node);
}

//==================================================================================================
TEST_F (Lv2Processing, EveryPortReachesTheSoundAsTheProcessorMakesIt)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());
    setPorts (*host, everyPortSettings());

    ReferenceProcessor reference;
    reference.set (everyPortSettings());

    const auto input = testSignal (48000);
    const auto expected = reference.process (input);
    const auto output = host->runSignal (input, blockSize);

    // Demands equality to the last bit. Gains travel as decibels, so this also requires the
    // plug-in to turn them back into the very grid value the reference was given.
    EXPECT_EQ (maximumDifference (output, expected), 0.0f);
    EXPECT_GT (maximumDifference (output, input), 0.1f); // the settings are audible

    // Each port on its own moves the sound: moved to another value, the output differs.
    for (const auto& [id, plain] : everyPortSettings())
    {
        SCOPED_TRACE (id);
        // A fresh instance for each port starts with empty filter memory, as the first host did,
        // so a difference comes from the moved port alone.
        auto single = makeHost();
        setPorts (*single, everyPortSettings());
        const auto& parameter = expectedParameter (id);
        // Flags go off and types go to 7, or to 6 if they were there already. Other values move to
        // 80 % of their distance from the minimum, on the grid: 60 Hz becomes 20 + 0.8 * 40 = 52
        // Hz.
        const auto moved = parameter.stepCount == 1 ? 0.0 : parameter.stepCount == 11 ? (plain == 7.0 ? 6.0 : 7.0)
                                                                                      : parameter.snap (parameter.minimum + 0.8 * (plain - parameter.minimum));
        single->setPort (expectedPortSymbol (id), (float) toPortValue (parameter, moved));
        EXPECT_GT (maximumDifference (single->runSignal (input, blockSize), output), 1.0e-4f);
    }
}

// One band at a time through its ports, measured against the filter design: a sine's level
// after the plug-in is the design's magnitude at its frequency, times the output gain.
TEST_F (Lv2Processing, ABandSetThroughItsPortsSoundsAsItsDesign)
{
    // One band setting and the frequency it is probed at. Gains are in decibels because they go
    // straight to the ports, without toPortValue().
    struct Case
    {
        const char* band;
        int type;
        double frequency, quality, gainDb, outputDb, probe;
        bool active;
    };
    const Case cases[] {
        { "Low Mids", 8, 1000.0, 1.0, 12.0, 0.0, 1000.0, true },  // a +12 dB bell, at its centre
        { "Low Mids", 8, 1000.0, 1.0, 12.0, -6.0, 700.0, true },  // beside it, with the output at -6 dB
        { "High", 11, 2000.0, 0.707, 0.0, 0.0, 4000.0, true },    // a low pass an octave above its corner
        { "Lowest", 1, 500.0, 2.0, 0.0, 3.0, 400.0, true },       // a high pass below its corner, +3 dB out
        { "Low Mids", 8, 1000.0, 1.0, 12.0, 0.0, 1000.0, false }, // the bell switched off
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.band) + " type " + std::to_string (c.type) + " at " + std::to_string (c.probe) + " Hz");
        auto host = makeHost();
        ASSERT_TRUE (host->isReady());

        // Every other band off; the one under test set through its five ports.
        for (const auto& band : expectedBands())
            host->setPort (expectedPortSymbol (std::string (band.prefix) + "-active"), 0.0f);

        const std::string prefix = std::string (c.band) + "-";
        host->setPort (expectedPortSymbol (prefix + "type"), (float) c.type);
        host->setPort (expectedPortSymbol (prefix + "frequency"), (float) c.frequency);
        host->setPort (expectedPortSymbol (prefix + "quality"), (float) c.quality);
        host->setPort (expectedPortSymbol (prefix + "gain"), (float) c.gainDb);
        // Has to follow the loop above, which switched this band off along with the others.
        host->setPort (expectedPortSymbol (prefix + "active"), c.active ? 1.0f : 0.0f);
        host->setPort ("output", (float) c.outputDb);

        const auto gain = std::pow (10.0, c.gainDb / 20.0);
        // Any type other than 8 and 11 falls through to the high pass, so a case with a new type
        // needs its own branch here.
        const auto design = c.type == 8    ? CookbookFilter::peak (sampleRate, c.frequency, c.quality, gain)
                            : c.type == 11 ? CookbookFilter::lowPass (sampleRate, c.frequency, c.quality)
                                           : CookbookFilter::highPass (sampleRate, c.frequency, c.quality);
        // A band that is off contributes 0 dB. The output gain is rounded to its grid of 0.01 as
        // the parameter does: -6 dB is 0.5012, becomes 0.50 and so -6.02 dB; +3 dB is 1.4125,
        // becomes 1.41 and so 2.98 dB.
        const auto expectedDb = (c.active ? 20.0 * std::log10 (design.magnitude (sampleRate, c.probe)) : 0.0)
                                + 20.0 * std::log10 ((float) juce::jlimit (0.0, 2.0, std::round (std::pow (10.0, c.outputDb / 20.0) * 100.0) / 100.0));

        const auto sine = SineProbe::makeSine (c.probe, sampleRate, 48000, 0.1);
        const auto output = host->runSignal ({ sine, sine }, blockSize);
        // Measures only the second half, after the filter has settled. Its 24000 samples are half
        // a second and hold whole periods of every probe, 200 of them at 400 Hz, which the
        // single-bin measurement needs to be exact. Dividing by 0.1 relates the result to the
        // input level.
        const auto measuredDb = 20.0 * std::log10 (SineProbe::measureAmplitude (output[0], c.probe, sampleRate, 24000, 24000) / 0.1);
        EXPECT_NEAR (measuredDb, expectedDb, 0.05);
    }
}

TEST_F (Lv2Processing, NonFinitePortValuesAreIgnored)
{
    const auto input = testSignal (8192);
    const float values[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };

    for (const auto* id : { "High Mids-frequency", "High Mids-gain", "High Mids-quality", "output", "High Mids-type", "High Mids-active" })
    {
        for (const auto value : values)
        {
            SCOPED_TRACE (std::string (id) + " = " + std::to_string (value));
            auto host = makeHost();
            ASSERT_TRUE (host->isReady());
            setPorts (*host, everyPortSettings());
            // Lets the settings take effect first, so the bad value meets a running plug-in that
            // has something to lose.
            host->runSignal (input, blockSize);

            auto reference = makeHost();
            setPorts (*reference, everyPortSettings());
            // The twin gets the same settings and the same signal, so its filter memory matches
            // the host's when the second run is compared.
            reference->runSignal (input, blockSize);

            host->setPort (expectedPortSymbol (id), value);
            const auto output = host->runSignal (input, blockSize);
            EXPECT_TRUE (allFinite (output));
            // Zero difference means that the previous value stays in force; a fallback to the
            // default or to a range limit would be heard here.
            EXPECT_EQ (maximumDifference (output, reference->runSignal (input, blockSize)), 0.0f);

            // A finite value afterwards is taken again.
            host->setPort (expectedPortSymbol (id), (float) toPortValue (expectedParameter (id), expectedParameter (id).minimum));
            // The minimum differs from what everyPortSettings() set for each of these IDs, so
            // taking it must change the sound.
            EXPECT_GT (maximumDifference (host->runSignal (input, blockSize), output), 1.0e-6f);
        }
    }
}

//==================================================================================================
// maxBlockLength and nominalBlockLength as atom:Int of 4 bytes, of 8 bytes (Audacity 3.2), as
// atom:Long, or not at all; without a length, a block longer than the plug-in's default maximum.
TEST_F (Lv2Processing, InstantiatesForEveryBlockLengthEncodingAndProcessesAnyBlock)
{
    using Option = Lv2PluginHost::BlockLengthOption;
    const std::pair<Option, const char*> options[] { { Option::int32, "atom:Int, 4 bytes" }, { Option::int64AsInt, "atom:Int, 8 bytes" }, { Option::int64AsLong, "atom:Long" }, { Option::none, "none" } };
    // 24576 samples divide evenly by 8192, 512 and 64, so neither side ends on a shortened block.
    const auto input = testSignal (3 * 8192);
    ReferenceProcessor reference;
    reference.set (everyPortSettings());
    const auto expected = reference.process (input);

    for (const auto& [option, name] : options)
    {
        SCOPED_TRACE (name);
        // With a length option the blocks are 64 samples, the announced maximum; without one they
        // are 8192.
        const auto block = option == Option::none ? 8192 : 64;
        auto host = makeHost (option, block);
        ASSERT_TRUE (host->isReady());
        setPorts (*host, everyPortSettings());
        // The reference runs in blocks of 512, so a small difference is allowed here in place of
        // exact equality.
        EXPECT_LT (maximumDifference (host->runSignal (input, block), expected), 1.0e-5f);
    }
}

//==================================================================================================
TEST_F (Lv2State, RoundTripRestoresTheValuesTheSoundAndTheEditorSize)
{
    auto original = makeHost();
    ASSERT_TRUE (original->isReady());
    ASSERT_TRUE (original->restoreStateFile (fixtureSession)); // brings an editor size of 1200 x 700

    // Ports the host leaves where they are do not overwrite a restore: a port set to its default,
    // where it already was, is not a change. The session's inactive lowest band is set off again.
    auto settings = everyPortSettings();
    // The result is used without a check for end(), which holds because everyPortSettings()
    // contains an active flag for every band.
    std::find_if (settings.begin(), settings.end(), [] (const auto& s)
                  { return s.first == "Lowest-active"; })
        ->second = 0.0;
    setPorts (*original, settings);
    // An LV2 plug-in reads its control ports while it runs, so one block has to pass before the
    // new values can be in the saved state.
    original->run (testSignal (blockSize));
    const auto session = original->saveState();

    const auto tree = storedTreeOf (session);
    ASSERT_TRUE (tree.has_value()) << session;

    for (const auto& [id, plain] : settings)
        EXPECT_NEAR (storedValue (*tree, id), expectedParameter (id).snap (plain), 1.0e-4) << id;

    // Asserted because the next lines dereference the child. The numbers are optionals, so a
    // missing size compares unequal instead of crashing.
    ASSERT_NE (tree->getChild ("editor"), nullptr);
    EXPECT_EQ (tree->getChild ("editor")->getNumber ("size-x"), 1200.0);
    EXPECT_EQ (tree->getChild ("editor")->getNumber ("size-y"), 700.0);

    auto restored = makeHost();
    ASSERT_TRUE (restored->isReady());
    ASSERT_TRUE (restored->restoreState (session));

    // The host's ports come back with the session, and so does the plug-in's own state.
    for (const auto& [id, plain] : settings)
        EXPECT_FLOAT_EQ (restored->getPort (expectedPortSymbol (id)), (float) toPortValue (expectedParameter (id), plain)) << id;

    // A block has to run before saving again: it would expose ports that overwrite the restored
    // values. The whole session text must then be identical.
    restored->run (testSignal (blockSize));
    EXPECT_EQ (restored->saveState(), session);

    const auto input = testSignal (24000);
    // Both instances have by now processed the same single block, so their filter memories agree
    // and the outputs may be compared exactly.
    EXPECT_EQ (maximumDifference (restored->runSignal (input, blockSize), original->runSignal (input, blockSize)), 0.0f);
}

// A session saved by the earlier build, whose parameters were patch properties (no port values in
// the session, JUCE's state key and format): the values and the editor size come back, and the
// host's unmoved ports do not overwrite them.
TEST_F (Lv2State, SessionOfThePatchPropertyLv2LoadsWithItsValues)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());
    ASSERT_TRUE (host->restoreStateFile (fixtureSession));

    // Starts from the defaults and applies the six stored values, so it also shows that restoring
    // leaves the other parameters at their defaults.
    ReferenceProcessor reference;
    reference.set (fixtureSettings());
    const auto input = testSignal (24000);
    EXPECT_EQ (maximumDifference (host->runSignal (input, blockSize), reference.process (input)), 0.0f);

    const auto tree = storedTreeOf (host->saveState());
    ASSERT_TRUE (tree.has_value());

    // The stored values are compared without snapping, since those in fixtureSettings() already
    // lie on their grids.
    for (const auto& [id, plain] : fixtureSettings())
        EXPECT_NEAR (storedValue (*tree, id), plain, 1.0e-4) << id;

    ASSERT_NE (tree->getChild ("editor"), nullptr);
    EXPECT_EQ (tree->getChild ("editor")->getNumber ("size-x"), 1200.0);
    EXPECT_EQ (tree->getChild ("editor")->getNumber ("size-y"), 700.0);

    // A port the host moves afterwards is taken.
    host->setPort ("output", -3.0f);
    // -3 dB is a gain of 0.7079, which the 0.01 grid turns into 0.71. Both sides have processed
    // the input once, so the second runs start from equal filter memory.
    reference.set ({ { "output", 0.71 } });
    EXPECT_EQ (maximumDifference (host->runSignal (input, blockSize), reference.process (input)), 0.0f);
}

TEST_F (Lv2State, DamagedStateStringsAreRefusedAndLeaveThePluginAsItWas)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());
    setPorts (*host, everyPortSettings());
    host->run (testSignal (blockSize));
    const auto session = host->saveState();
    const auto payload = findStateString (session);
    // The cases below cut the payload at its dot, into byte count and characters, and would have
    // nothing to damage if it were empty.
    ASSERT_FALSE (payload.empty());
    const auto dot = payload.find ('.');
    const auto characters = payload.substr (dot + 1);

    // Each entry replaces the whole state string. Most are derived from the real payload, so that
    // just one thing is wrong: the count, the length or a single character.
    const std::pair<const char*, std::string> damaged[] {
        { "empty", "" },
        { "not base64", "this is no state" },
        { "size only", payload.substr (0, dot + 1) },
        { "negative size", "-1." + characters }, // JUCE's decoder asked for 2^64 bytes
        { "size too large", "99999" + payload.substr (dot) },
        { "size of eleven digits", "10000000000." + characters },
        { "truncated", payload.substr (0, payload.size() / 2) },
        { "character outside the alphabet", payload.substr (0, payload.size() - 3) + "*" + payload.substr (payload.size() - 2) },
        { "size smaller than the characters", std::to_string (std::stoul (payload.substr (0, dot)) / 2) + payload.substr (dot) },
        { "not a value tree", "8.zzzzzzzzzzz" },
    };

    // A twin with the same settings and the same history, which is never restored.
    auto twin = makeHost();
    setPorts (*twin, everyPortSettings());
    twin->run (testSignal (blockSize));
    const auto input = testSignal (8192);

    for (const auto& [name, replacement] : damaged)
    {
        SCOPED_TRACE (name);
        const auto start = session.find (payload);
        // Swaps only the state string and leaves the rest of the session intact. The port values
        // in it equal the current ones, so restoring them changes nothing.
        const auto text = session.substr (0, start) + replacement + session.substr (start + payload.size());

        // The host's restore itself still reports success; that the state was refused shows in the
        // unchanged session and sound.
        EXPECT_TRUE (host->restoreState (text));
        EXPECT_EQ (host->saveState(), session);
        // Runs both instances in every round, which keeps their histories in step for the next
        // damaged string.
        EXPECT_EQ (maximumDifference (host->runSignal (input, blockSize), twin->runSignal (input, blockSize)), 0.0f);
    }
}
