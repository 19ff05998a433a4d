// The built Sonavex.vst3's signal path as a VST3 host drives it: precision at settings the
// parameter ranges allow, and what the component's process() allocates while the host automates
// parameters every block. The plug-in is loaded with dlopen; the allocation counter linked into
// this host sees the module's allocations too (it replaces the process's allocator).

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ExpectedParameters.h"
#include "common/JuceStringHash.h"
#include "common/SineProbe.h"
#include "engine/AllocationCounter.h"
#include "ParameterChanges.h"
#include "PluginInstance.h"
#include "PluginModule.h"

using namespace Steinberg;

namespace
{
    PluginModule* loadedModule = nullptr;

    class ModuleEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { loadedModule = new PluginModule (SONAVEX_VST3_BINARY); }
        void TearDown() override { delete loadedModule; loadedModule = nullptr; }
    };

    [[maybe_unused]] auto* const moduleEnvironment = ::testing::AddGlobalTestEnvironment (new ModuleEnvironment());

    constexpr std::uint32_t makerCode = 0x4376726E, pluginCode = 0x536E7678; // 'Cvrn', 'Snvx'

    std::unique_ptr<PluginInstance> makeInstance()
    {
        // The component's class ID in the Linux SDK's layout: each 32-bit word high byte first.
        const std::uint32_t words[] { 0xABCDEF01, 0x9182FAEB, makerCode, pluginCode };
        TUID id {};

        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                id[w * 4 + b] = (char) (std::uint8_t) (words[w] >> (24 - 8 * b));

        if (loadedModule == nullptr || loadedModule->getFactory() == nullptr)
            return nullptr;

        auto instance = std::make_unique<PluginInstance> (*loadedModule->getFactory(), id);
        return instance->isValid() ? std::move (instance) : nullptr;
    }

    Vst::ParamValue normalised (const std::string& id, double plain)
    {
        return expectedParameter (id).normalise (plain);
    }

    /** Every band off but band 0, which gets the type, frequency and quality. */
    IPtr<ParameterChanges> oneBand (int type, double frequency, double quality)
    {
        auto changes = owned (new ParameterChanges());
        const char* prefixes[] { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" };

        for (const auto* prefix : prefixes)
            changes->set (vst3IdFor (std::string (prefix) + "-active"), 0.0);

        changes->set (vst3IdFor ("Lowest-active"), 1.0);
        changes->set (vst3IdFor ("Lowest-type"), normalised ("Lowest-type", type));
        changes->set (vst3IdFor ("Lowest-frequency"), normalised ("Lowest-frequency", frequency));
        changes->set (vst3IdFor ("Lowest-quality"), normalised ("Lowest-quality", quality));
        return changes;
    }

    /** The gain in dB at the frequency once settled, measured over whole periods at the end. */
    double settledGainDecibels (PluginInstance& instance, double frequency, double sampleRate, double seconds,
                                IPtr<ParameterChanges> changes)
    {
        constexpr double amplitude = 0.5;
        const auto length = (int) (seconds * sampleRate);
        const auto period = sampleRate / frequency;
        const auto window = (size_t) (std::floor ((0.25 * seconds * sampleRate) / period) * period);
        const auto sine = SineProbe::makeSine (frequency, sampleRate, length, amplitude);

        const auto output = instance.processSignal ({ sine, sine }, 512, changes);
        const auto measured = SineProbe::measureAmplitude (output[0], frequency, sampleRate,
                                                           (size_t) length - window, window);
        return 20.0 * std::log10 (measured / amplitude);
    }

    constexpr int highPassType = 1, notchType = 7, peakType = 8, lowPass1stType = 10, highPass1stType = 2;
}

//==================================================================================================
// The filters run in double precision with the double design: a notch's zero sits on the unit
// circle exactly enough to remove its frequency, and a resonant high pass far below the sample
// rate gains what its design gives (single precision left 67 dB and +16.5 dB here).
TEST (Vst3Precision, TwentyHertzNotchAt44kRemovesTheSineBy100Decibels)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->startProcessing (44100.0, 512));

    const auto gain = settledGainDecibels (*instance, 20.0, 44100.0, 8.0, oneBand (notchType, 20.0, 0.71));
    std::printf ("20 Hz through a 20 Hz notch at 44.1 kHz: %.1f dB\n", gain);
    EXPECT_LT (gain, -100.0);
    instance->stopProcessing();
}

TEST (Vst3Precision, Q10HighPassAt20HzAnd192kGains20Decibels)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->startProcessing (192000.0, 512));

    const auto gain = settledGainDecibels (*instance, 20.0, 192000.0, 4.0, oneBand (highPassType, 20.0, 10.0));
    std::printf ("20 Hz through a Q 10 high pass at 20 Hz, 192 kHz: %+.3f dB\n", gain);
    EXPECT_NEAR (gain, 20.0, 0.1);
    instance->stopProcessing();
}

//==================================================================================================
// What the whole component's process() allocates while the host sends parameter changes with
// every block (all six frequencies, a type switch between first- and second-order designs every
// 16th block, activity and output changes): nothing more than the same calls without changes.
// JUCE 7.0.5's wrapper itself allocates once per block and input bus (setUpInputChannels copies a
// DynamicChannelMapping, whose channel map is a std::vector<int>: 8 bytes for stereo); that is
// the baseline, and it is pinned here so that anything else shows.
TEST (Vst3RealTime, ParameterChangesEveryBlockAllocateNothingBeyondTheWrappersOwnCopy)
{
    SONAVEX_SKIP_WITHOUT_ALLOCATION_COUNTER();

    constexpr int blockSize = 64, numBlocks = 400;
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->startProcessing (48000.0, blockSize));

    std::vector<std::vector<float>> in (2, std::vector<float> (blockSize)), out (2, std::vector<float> (blockSize));
    std::array<float*, 2> inPointers { in[0].data(), in[1].data() }, outPointers { out[0].data(), out[1].data() };
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = inPointers.data();
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outPointers.data();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;

    const char* prefixes[] { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" };
    const int types[] { highPass1stType, peakType, lowPass1stType, notchType, highPassType };

    // The host's own objects are built before each counted call.
    const auto changesFor = [&] (int block)
    {
        auto changes = owned (new ParameterChanges());

        for (int b = 0; b < 6; ++b)
            changes->set (vst3IdFor (std::string (prefixes[b]) + "-frequency"), (double) ((block * 7 + b * 13) % 100) / 100.0);

        if (block % 16 == 0)
        {
            const auto band = std::string (prefixes[(block / 16) % 6]);
            changes->set (vst3IdFor (band + "-type"), normalised (band + "-type", types[(block / 16) % 5]));
            changes->set (vst3IdFor (band + "-quality"), (double) (block % 10) / 10.0);
        }

        if (block % 12 == 0)
            changes->set (vst3IdFor (std::string (prefixes[(block / 12) % 6]) + "-active"), (double) (block % 24 == 0));

        if (block % 5 == 0)
            changes->set (vst3IdFor ("output"), 0.3 + 0.01 * (double) (block % 40));

        return changes;
    };

    struct Count { size_t allocations = 0, bytes = 0; };

    const auto run = [&] (bool withChanges)
    {
        std::vector<Count> counts;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (auto& channel : in)
                for (int i = 0; i < blockSize; ++i)
                    channel[(size_t) i] = 0.25f * std::sin (0.01f * (float) (block * blockSize + i));

            auto changes = withChanges ? changesFor (block) : IPtr<ParameterChanges>();
            data.inputParameterChanges = changes.get();

            AllocationCounter counter;
            EXPECT_EQ (instance->processor->process (data), kResultOk);
            counts.push_back ({ counter.getNumAllocations(), counter.getNumBytesAllocated() });
        }

        return counts;
    };

    run (true); // the first blocks of anything may set up lazily: not what is measured
    const auto baseline = run (false);
    const auto automated = run (true);

    for (int block = 0; block < numBlocks; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        EXPECT_EQ (baseline[(size_t) block].allocations, 1u) << "the wrapper's channel-map copy";
        EXPECT_EQ (baseline[(size_t) block].bytes, 2 * sizeof (int));
        ASSERT_EQ (automated[(size_t) block].allocations, baseline[(size_t) block].allocations);
        ASSERT_EQ (automated[(size_t) block].bytes, baseline[(size_t) block].bytes);
    }

    for (auto sample : out[0])
        ASSERT_TRUE (std::isfinite (sample));

    instance->stopProcessing();
}
