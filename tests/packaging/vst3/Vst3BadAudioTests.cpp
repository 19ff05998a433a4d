// Bad audio through the built Sonavex.vst3, driven through the VST3 interfaces only (as in
// Vst3HostTests.cpp): non-finite input does not latch the filters, and full-scale input at the
// extremes of the ranges gives finite output. The in-process tests: tests/engine/BadAudioTests.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <memory>

#include "common/ExpectedParameters.h"
#include "common/JuceStringHash.h"
#include "engine/BadAudioCases.h"
#include "ParameterChanges.h"
#include "PluginInstance.h"
#include "PluginModule.h"

using namespace Steinberg;

namespace
{
    // Set by the environment before the first test and deleted after the last, so the tests share
    // one loaded module.
    PluginModule* loadedModule = nullptr;

    class ModuleEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { loadedModule = new PluginModule (SONAVEX_VST3_BINARY); }
        void TearDown() override { delete loadedModule; loadedModule = nullptr; }
    };

    // The initialiser registers the environment before main runs. GoogleTest takes ownership of
    // the object, so nothing here deletes it.
    [[maybe_unused]] auto* const moduleEnvironment = ::testing::AddGlobalTestEnvironment (new ModuleEnvironment());

    // Indexed by band number, 0 to 5. The parameter IDs are made of these names, such as "Low
    // Mids-type" for band 2.
    const char* const bandPrefixes[] { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" };

    bool allFinite (const std::vector<float>& channel)
    {
        return std::all_of (channel.begin(), channel.end(), [] (float sample) { return std::isfinite (sample); });
    }

    // A host sends values normalised, while the tests think in plain units. Clamping first means
    // that a setting beyond a parameter's range lands on the nearest end of it instead of leaving
    // the normalised range.
    void setPlain (ParameterChanges& changes, const std::string& id, double plain)
    {
        const auto& parameter = expectedParameter (id);
        changes.set (vst3IdFor (id), parameter.normalise (std::clamp (plain, parameter.minimum, parameter.maximum)));
    }

    void setBand (ParameterChanges& changes, int band, const BadAudio::BandSetting& setting)
    {
        const std::string prefix = bandPrefixes[band];
        setPlain (changes, prefix + "-type", setting.type);
        setPlain (changes, prefix + "-frequency", setting.frequency);
        setPlain (changes, prefix + "-quality", setting.quality);
        // The gain parameter is a linear factor: 6 dB becomes 10^(6/20), about 1.995, and 0 dB
        // becomes 1.
        setPlain (changes, prefix + "-gain", std::pow (10.0, setting.gainDecibels / 20.0));
        setPlain (changes, prefix + "-active", 1.0);
    }
}

class Vst3BadAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (loadedModule, nullptr);
        ASSERT_TRUE (loadedModule->isLoaded()) << loadedModule->getError();
    }

    // The checks here are EXPECTs, because a function that returns a value cannot use ASSERT. A
    // failed start is reported, yet the caller still gets the instance.
    std::unique_ptr<PluginInstance> start (double sampleRate, int blockSize)
    {
        // The component class ID in the Linux layout: ABCDEF01 9182FAEB 'Cvrn' 'Snvx'.
        const uint8_t id[] { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'C', 'v', 'r', 'n', 'S', 'n', 'v', 'x' };
        TUID classId;
        std::memcpy (classId, id, sizeof (classId));
        auto instance = std::make_unique<PluginInstance> (*loadedModule->getFactory(), classId);
        EXPECT_TRUE (instance->isValid());
        EXPECT_TRUE (instance->startProcessing (sampleRate, blockSize));
        return instance;
    }
};

TEST_F (Vst3BadAudio, NonFiniteInputDoesNotLatchTheFilters)
{
    constexpr int blockSize = 256;
    const BadAudio::BandSetting bands[] { { BadAudio::highPass, 30.0, 0.7, 0.0 }, { BadAudio::lowShelf, 200.0, 0.7, 6.0 },
                                          { BadAudio::peak, 1000.0, 10.0, 24.0 }, { BadAudio::notch, 3000.0, 2.0, 0.0 },
                                          { BadAudio::highShelf, 8000.0, 0.7, -12.0 }, { BadAudio::lowPass, 18000.0, 0.7, 0.0 } };

    for (const auto& badCase : BadAudio::nonFiniteCases())
    {
        SCOPED_TRACE (BadAudio::describe (badCase));
        auto instance = start (48000.0, blockSize);
        auto settings = owned (new ParameterChanges());

        for (int band = 0; band < 6; ++band)
            setBand (*settings, band, bands[band]);

        setPlain (*settings, "output", BadAudio::largestOutputGain);

        // Eight clean blocks come first. A case with numBadSamples 0 stands for one whole bad
        // block, samples 2048 to 2303; any other case begins in the middle of block 8, at sample
        // 2176.
        const auto firstBad = (int64_t) 8 * blockSize + (badCase.numBadSamples == 0 ? 0 : blockSize / 2);
        const auto endOfBad = firstBad + (badCase.numBadSamples == 0 ? blockSize : badCase.numBadSamples);
        // endOfBad is one past the last bad sample, hence the minus one: for the whole bad block
        // it is 2304, and 2303 / 256 gives block 8, where 2304 / 256 would give 9.
        const auto lastBadBlock = (endOfBad - 1) / blockSize;
        BadAudio::SignalSource noise (BadAudio::Signal::noise, 48000.0);
        AudioChannels input (2, std::vector<float> (blockSize)), output;

        // Four blocks follow the last bad one, and the output has to be finite in each of them.
        for (int64_t block = 0; block < lastBadBlock + 5; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = block * blockSize + i;
                const auto bad = n >= firstBad && n < endOfBad;
                // The noise advances on bad samples too, so the clean samples are the same ones in
                // every case, wherever the bad stretch lies.
                const auto sample = 0.5f * noise.next();
                input[0][(size_t) i] = bad ? badCase.value : sample;
                input[1][(size_t) i] = bad && badCase.bothChannels ? badCase.value : sample;
            }

            ASSERT_EQ (instance->processBlock (input, output, block == 0 ? settings.get() : nullptr), kResultTrue);
            ASSERT_EQ (output.size(), 2u);

            // Output may be non-finite while the bad input is still arriving; from the next block
            // on, no trace of it may remain in the filters.
            if (block > lastBadBlock)
            {
                ASSERT_TRUE (allFinite (output[0]) && allFinite (output[1])) << "block " << block << ", the last bad one was " << lastBadBlock;
            }

            // With bad samples on the left only, the right channel is held to more: it must stay
            // finite in the bad blocks as well, which shows that the channels share no filter
            // state.
            if (! badCase.bothChannels)
            {
                ASSERT_TRUE (allFinite (output[1])) << "the right channel caught it in block " << block;
            }
        }

        // Zeros are finite too, so a plug-in that went silent would pass the checks above. The
        // last block must carry real signal.
        EXPECT_GT (*std::max_element (output[0].begin(), output[0].end()), 0.01f); // not stuck at silence
    }
}

TEST_F (Vst3BadAudio, FullScaleInputStaysFiniteAtTheExtremesOfTheRanges)
{
    constexpr int blockSize = 512;

    for (const auto sampleRate : { 44100.0, 192000.0 })
    {
        for (const auto& setting : BadAudio::extremeSettings())
        {
            auto instance = start (sampleRate, blockSize);
            auto settings = owned (new ParameterChanges());

            // Every band gets the same extreme setting, so that the six bands add up their effect
            // on one another.
            for (int band = 0; band < 6; ++band)
                setBand (*settings, band, setting);

            setPlain (*settings, "output", BadAudio::largestOutputGain);

            // The four signals run through one instance without a reset, so each starts on the
            // filter state that the one before left behind.
            for (const auto signal : { BadAudio::Signal::noise, BadAudio::Signal::squareAt50Hz, BadAudio::Signal::nyquist, BadAudio::Signal::dcSteps })
            {
                BadAudio::SignalSource source (signal, sampleRate);
                AudioChannels input (2, std::vector<float> (blockSize)), output;

                // About 0.3 seconds in whole blocks: 13230 / 512 gives 25 blocks at 44.1 kHz, and
                // 57600 / 512 gives 112 at 192 kHz.
                for (int block = 0; block < (int) (0.3 * sampleRate) / blockSize; ++block)
                {
                    for (int i = 0; i < blockSize; ++i)
                        input[0][(size_t) i] = input[1][(size_t) i] = source.next();

                    instance->processBlock (input, output, settings.get());
                    // The settings go in with the first block of the first signal; the list is
                    // empty from then on and the plug-in keeps what it was given.
                    settings->clear();

                    ASSERT_TRUE (allFinite (output[0]) && allFinite (output[1]))
                        << setting.describe() << " at " << sampleRate << " Hz, " << BadAudio::signalName (signal) << ", block " << block;
                }
            }
        }
    }
}

// A host that hands the plug-in a value that is not finite changes nothing: through the process
// data a NaN or an infinity, through the edit controller a NaN (it clamps an infinity to 0..1
// itself), while the host does not process, when JUCE's controller passes values on to the
// processor. The parameter keeps its value, so the output is sample for sample that of an
// instance that never got the value, and the saved state is the same.
TEST_F (Vst3BadAudio, NonFiniteParameterValuesAreIgnoredThroughProcessAndTheController)
{
    constexpr int blockSize = 256;
    constexpr int badBlock = 4;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const char* const ids[] { "Low Mids-type", "Low Mids-frequency", "Low Mids-quality", "Low Mids-gain", "Low Mids-active", "output" };

    struct Entry { bool throughController; double value; const char* name; };
    const Entry entries[] { { false, nan, "NaN through process" }, { false, inf, "infinity through process" },
                            { false, -inf, "minus infinity through process" }, { true, nan, "NaN through the controller" } };

    // A loud peak in band 2, so that a lost or reset value shows in the output.
    const auto setUp = [] (auto&& set)
    {
        set ("Low Mids-type", (double) BadAudio::peak);
        set ("Low Mids-frequency", 1000.0);
        set ("Low Mids-quality", 2.0);
        set ("Low Mids-gain", std::pow (10.0, 12.0 / 20.0));
        set ("output", 0.8);
    };

    for (const auto& entry : entries)
    {
        for (const auto* id : ids)
        {
            SCOPED_TRACE (std::string (id) + ", " + entry.name);
            // Element 0 is the reference, element 1 the instance that gets the bad value. Both
            // otherwise see the same settings and the same input.
            std::unique_ptr<PluginInstance> instances[2];
            auto settings = owned (new ParameterChanges());

            for (auto& instance : instances)
            {
                auto made = start (48000.0, blockSize);

                if (entry.throughController)
                {
                    // start leaves the instance processing. It is stopped here so that the values
                    // set on the controller reach the processor, and started again once they are
                    // in.
                    made->stopProcessing();
                    setUp ([&] (const std::string& p, double plain) { made->controller->setParamNormalized (vst3IdFor (p), expectedParameter (p).normalise (plain)); });

                    // The address tells the second instance from the reference. The bad value
                    // comes after the good ones, so if it were accepted it would replace a value
                    // already set.
                    if (&instance == &instances[1])
                        made->controller->setParamNormalized (vst3IdFor (id), entry.value);

                    ASSERT_TRUE (made->startProcessing (48000.0, blockSize));
                }

                instance = std::move (made);
            }

            if (! entry.throughController)
                setUp ([&] (const std::string& p, double plain) { setPlain (*settings, p, plain); });

            // Made for every entry, but handed over only for those that go through process.
            auto bad = owned (new ParameterChanges());
            bad->set (vst3IdFor (id), entry.value);
            BadAudio::SignalSource noise (BadAudio::Signal::noise, 48000.0);
            AudioChannels input (2, std::vector<float> (blockSize)), output[2];

            for (int block = 0; block < badBlock + 4; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                    input[0][(size_t) i] = input[1][(size_t) i] = 0.5f * noise.next();

                ASSERT_EQ (instances[0]->processBlock (input, output[0], block == 0 ? settings.get() : nullptr), kResultTrue);

                // The bad value arrives in block 4, after four blocks in which the two instances
                // have been shown to agree. For the controller entry it went in before processing
                // began, so no block carries it.
                auto* changes = block == 0 ? settings.get() : (block == badBlock && ! entry.throughController ? bad.get() : nullptr);
                ASSERT_EQ (instances[1]->processBlock (input, output[1], changes), kResultTrue);

                ASSERT_TRUE (allFinite (output[1][0]) && allFinite (output[1][1])) << "block " << block;
                // Exact equality is right here: two instances with equal settings and input do the
                // same arithmetic, so a difference in any sample means that the value had an
                // effect.
                ASSERT_EQ (output[1], output[0]) << "block " << block;
            }

            EXPECT_EQ (instances[1]->saveState(), instances[0]->saveState());
        }
    }
}
