// The built Sonavex.lv2 as an LV2 host sees it, hosted with lilv. The processor itself is linked
// in as the reference the LV2 output must equal.

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/ExpectedParameters.h"
#include "common/SineProbe.h"
#include "engine/SonavexAudioProcessor.h"
#include "Lv2PluginHost.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    using Settings = std::vector<std::pair<std::string, float>>; // parameter ID, plain value

    /** A session's worth of settings, each a legal value of its parameter. */
    Settings sessionSettings()
    {
        const auto gainStep = [] (int steps) { return (float) (minimumBandGain() + 0.001 * steps); };
        return { { "High Mids-frequency", 2000.0f }, { "High Mids-gain", gainStep (3918) },
                 { "Low-gain", gainStep (437) }, { "Low-quality", 2.5f },
                 { "Highest-type", 10.0f }, { "Highest-frequency", 9000.0f },
                 { "Lowest-active", 0.0f }, { "output", 1.5f } };
    }

    /** A parameter's plain value in a session of sessionSettings(): set there, or its default. */
    double valueInSession (const std::string& id)
    {
        for (const auto& [setId, value] : sessionSettings())
            if (setId == id)
                return value;

        const auto& parameter = expectedParameter (id);
        return parameter.snap (parameter.defaultValue);
    }

    AudioChannels testSignal (int numSamples)
    {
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
        float worst = 0.0f;

        for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
            for (size_t i = 0; i < std::min (a[c].size(), b[c].size()); ++i)
                worst = std::max (worst, std::abs (a[c][i] - b[c][i]));

        return worst;
    }

    /** The processor driven directly, as the reference of the LV2 output. */
    class ReferenceProcessor
    {
    public:
        ReferenceProcessor()
        {
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        ~ReferenceProcessor() { processor.releaseResources(); }

        void set (const Settings& settings)
        {
            for (const auto& [id, value] : settings)
                if (auto* parameter = processor.getParameterState().getParameter (id))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        AudioChannels process (const AudioChannels& input)
        {
            AudioChannels result (2);
            const auto length = (int) input.front().size();
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int start = 0; start < length; start += blockSize)
            {
                const auto count = std::min (blockSize, length - start);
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
}

class Lv2Test : public ::testing::Test
{
protected:
    std::unique_ptr<Lv2PluginHost> makeHost()
    {
        auto host = std::make_unique<Lv2PluginHost> (SONAVEX_LV2_BUNDLE, SONAVEX_LV2_URI, sampleRate, blockSize);
        EXPECT_TRUE (host->isReady()) << host->getError();
        EXPECT_EQ (host->getError(), "");
        return host;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

using Lv2Bundle = Lv2Test;
using Lv2Processing = Lv2Test;
using Lv2State = Lv2Test;

//==================================================================================================
TEST_F (Lv2Bundle, PluginHasStereoAudioControlAtomPortsAndItsDesignatedPorts)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());
    const auto* plugin = host->getPlugin();

    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Sonavex");
    lilv_node_free (name);

    const char* symbols[] { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out",
                            "latency", "freeWheeling", "enabled" };
    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), 9u);

    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, i))), symbols[i]);
}

TEST_F (Lv2Bundle, DeclaresEveryParameterAsAPatchProperty)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());
    auto* world = host->getWorld();

    const auto uriNode = [&] (const std::string& uri) { return lilv_new_uri (world, uri.c_str()); };
    auto* subject = uriNode (SONAVEX_LV2_URI);
    auto* writable = uriNode (LV2_PATCH__writable);
    auto* label = uriNode ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* minimum = uriNode (LV2_CORE__minimum);
    auto* maximum = uriNode (LV2_CORE__maximum);
    auto* defaultValue = uriNode (LV2_CORE__default);
    auto* scalePoint = uriNode (LV2_CORE__scalePoint);
    auto* value = uriNode ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

    auto* properties = lilv_world_find_nodes (world, subject, writable, nullptr);
    EXPECT_EQ (lilv_nodes_size (properties), 31u);

    const auto number = [&] (const LilvNode* node, const LilvNode* predicate)
    {
        auto* found = lilv_world_get (world, node, predicate, nullptr);
        const auto result = found != nullptr ? (double) lilv_node_as_float (found) : NAN;
        lilv_node_free (found);
        return result;
    };

    for (const auto& parameter : expectedParameters())
    {
        SCOPED_TRACE (parameter.id);
        auto* property = uriNode (host->propertyUri (parameter.id));
        EXPECT_TRUE (lilv_nodes_contains (properties, property));

        auto* title = lilv_world_get (world, property, label, nullptr);
        ASSERT_NE (title, nullptr);
        EXPECT_EQ (std::string (lilv_node_as_string (title)), parameter.name);
        lilv_node_free (title);

        EXPECT_NEAR (number (property, minimum), parameter.minimum, 1.0e-5);
        EXPECT_NEAR (number (property, maximum), parameter.maximum, 1.0e-4);
        EXPECT_NEAR (number (property, defaultValue), parameter.snap (parameter.defaultValue), 1.0e-4);

        // Choices and toggles list their values by plain value, as they are set.
        auto* points = lilv_world_find_nodes (world, property, scalePoint, nullptr);
        const auto numPoints = parameter.stepCount > 0 ? (size_t) parameter.stepCount + 1 : 0u;
        EXPECT_EQ (lilv_nodes_size (points), numPoints);

        LILV_FOREACH (nodes, it, points)
        {
            const auto* point = lilv_nodes_get (points, it);
            auto* pointLabel = lilv_world_get (world, point, label, nullptr);
            const auto index = (int) number (point, value);
            ASSERT_NE (pointLabel, nullptr);
            ASSERT_TRUE (index >= 0 && index < (int) numPoints);
            const auto expectedLabel = parameter.stepCount == 11 ? expectedFilterTypeNames()[(size_t) index]
                                                                 : std::string (index == 1 ? "active" : "bypassed");
            EXPECT_EQ (lilv_node_as_string (pointLabel), expectedLabel);
            EXPECT_EQ (number (point, value), (double) index);
            lilv_node_free (pointLabel);
        }

        lilv_nodes_free (points);
        lilv_node_free (property);
    }

    lilv_nodes_free (properties);

    for (auto* node : { subject, writable, label, minimum, maximum, defaultValue, scalePoint, value })
        lilv_node_free (node);
}

//==================================================================================================
TEST_F (Lv2Processing, SameOutputAsTheProcessorForTheSameSettings)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());

    ReferenceProcessor reference;
    reference.set (sessionSettings());

    for (const auto& [id, value] : sessionSettings())
        host->setParameter (id, value);

    const auto input = testSignal (48000);
    const auto expected = reference.process (input);
    const auto output = host->runSignal (input, blockSize);

    EXPECT_EQ (maximumDifference (output, expected), 0.0f);
    EXPECT_GT (maximumDifference (output, input), 0.1f); // the settings are audible
}

TEST_F (Lv2Processing, DisabledPluginPassesItsInputThrough)
{
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());

    for (const auto& [id, value] : sessionSettings())
        host->setParameter (id, value);

    host->setEnabled (false);
    const auto input = testSignal (4096);
    EXPECT_EQ (host->runSignal (input, blockSize), input);
}

//==================================================================================================
// JUCE's LV2 wrapper reports only parameters that changed and ignores patch:Get, so a host that
// shows the patch properties (Ardour) learns their values only from these announcements: every
// value after instantiation, and every value after a restore, changed or not.
TEST_F (Lv2State, EveryValueIsAnnouncedAfterInstantiationAndAfterARestore)
{
    auto original = makeHost();
    ASSERT_TRUE (original->isReady());
    original->run (testSignal (blockSize));

    for (const auto& parameter : expectedParameters())
    {
        SCOPED_TRACE (parameter.id + " after instantiation");
        ASSERT_EQ (original->getAnnouncedValues().count (parameter.id), 1u);
        EXPECT_NEAR (original->getAnnouncedValues().at (parameter.id), parameter.snap (parameter.defaultValue), 1.0e-4);
    }

    // A run without changes announces nothing again.
    original->clearAnnouncedValues();
    original->run (testSignal (blockSize));
    EXPECT_TRUE (original->getAnnouncedValues().empty());

    for (const auto& [id, value] : sessionSettings())
        original->setParameter (id, value);

    original->run (testSignal (blockSize));
    const auto session = original->saveState();

    auto restored = makeHost();
    ASSERT_TRUE (restored->isReady());
    restored->run (testSignal (blockSize));
    restored->clearAnnouncedValues();
    ASSERT_TRUE (restored->restoreState (session));
    restored->run (testSignal (blockSize));

    for (const auto& parameter : expectedParameters())
    {
        SCOPED_TRACE (parameter.id + " after the restore");
        ASSERT_EQ (restored->getAnnouncedValues().count (parameter.id), 1u);
        EXPECT_NEAR (restored->getAnnouncedValues().at (parameter.id), valueInSession (parameter.id), 1.0e-4);
    }
}

//==================================================================================================
TEST_F (Lv2State, RestoredValuesAreAnnouncedToTheHostAndApplied)
{
    auto original = makeHost();
    ASSERT_TRUE (original->isReady());

    for (const auto& [id, value] : sessionSettings())
        original->setParameter (id, value);

    original->run (testSignal (blockSize));
    const auto session = original->saveState();
    ASSERT_FALSE (session.empty());

    // The second instance has been moved away from the session's output value first.
    auto restored = makeHost();
    ASSERT_TRUE (restored->isReady());
    restored->setParameter ("output", 0.2f);
    restored->run (testSignal (blockSize));
    restored->clearAnnouncedValues();

    ASSERT_TRUE (restored->restoreState (session));
    restored->run (testSignal (blockSize)); // announcements go out with the next block
    const auto& announced = restored->getAnnouncedValues();

    for (const auto& [id, value] : sessionSettings())
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (announced.count (id), 1u);
        EXPECT_NEAR (announced.at (id), value, 1.0e-4);
    }

    // And the restored instance sounds like the processor with the session's settings.
    ReferenceProcessor reference;
    reference.set (sessionSettings());
    const auto input = testSignal (24000);
    const auto expected = reference.process (input);
    const auto output = restored->runSignal (input, blockSize);
    const auto tail = [] (const AudioChannels& channels)
    {
        AudioChannels result;

        for (const auto& c : channels)
            result.emplace_back (c.end() - 4800, c.end());

        return result;
    };

    EXPECT_LT (maximumDifference (tail (output), tail (expected)), 1.0e-4f); // once the earlier blocks have died away
}

TEST_F (Lv2State, BrokenStateStringsLeaveThePluginAsItWas)
{
    // A session whose state string (JUCE's base64 of the processor state) is damaged.
    auto host = makeHost();
    ASSERT_TRUE (host->isReady());

    for (const auto& [id, value] : sessionSettings())
        host->setParameter (id, value);

    host->run (testSignal (blockSize));
    const auto session = host->saveState();
    const auto start = session.find ("StateString> \"");
    const auto end = session.find ('"', start + 14);
    ASSERT_NE (start, std::string::npos);
    ASSERT_NE (end, std::string::npos);

    const auto payload = session.substr (start + 14, end - start - 14);
    const std::pair<const char*, std::string> damaged[] {
        { "empty", "" },
        { "not base64", "this is no state" },
        { "size only", "1082." },
        { "truncated", payload.substr (0, payload.size() / 2) },
        { "size too large", "99999" + payload.substr (payload.find ('.')) },
    };

    for (const auto& [name, replacement] : damaged)
    {
        SCOPED_TRACE (name);
        const auto text = session.substr (0, start + 14) + replacement + session.substr (end);

        host->clearAnnouncedValues();
        EXPECT_TRUE (host->restoreState (text));
        host->run (testSignal (blockSize));

        // A block that still holds the whole state ("size too large") restores the same values,
        // and a restore announces every value; no announcement may carry another value.
        for (const auto& [id, value] : host->getAnnouncedValues())
            EXPECT_NEAR (value, valueInSession (id), 1.0e-4) << id;

        EXPECT_EQ (host->saveState(), session);
    }
}
