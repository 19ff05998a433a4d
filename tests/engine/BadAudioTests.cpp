// Bad audio through the processor: non-finite input must not latch the filters (once the input
// is finite again, the output is finite from the next block on), and input within -1..+1 never
// gives non-finite output, at any setting the ranges allow. The same through the built VST3:
// tests/packaging/vst3/Vst3BadAudioTests.cpp.

#include "BadAudioCases.h"
#include "ProcessorFixture.h"

#include <random>

namespace
{
using P = SonavexAudioProcessor;

// Stops at the first NaN or infinity; an empty buffer counts as finite.
bool allFinite (const juce::AudioBuffer<float>& buffer, int channel)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (! std::isfinite (buffer.getSample (channel, i)))
            return false;

    return true;
}

// Set-up and signal runs for both suites below. Their tests replace `processor` for each case, so
// no filter state or parameter carries over from one to the next.
class BadAudioTest : public ProcessorFixture
{
protected:
    void prepare (double sampleRate, int blockSize)
    {
        // The channel layout has to be in place before prepareToPlay, which prepares for the
        // layout it finds.
        setChannels (2);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    // The same setting in each band makes the gains add up: six peaks at +24 dB give 144 dB at
    // their common frequency.
    void setEveryBand (const BadAudio::BandSetting& setting)
    {
        for (size_t band = 0; band < P::numBands; ++band)
            setBand (band, { setting.type, (float) setting.frequency, (float) setting.quality, (float) setting.gainDecibels, true });
    }

    /** Six different active bands, the resonant peak among them, and the largest output gain. */
    void setBusyBands()
    {
        // One row per band: the loop below indexes this array up to P::numBands, so more bands
        // need more rows.
        const BandSetting bands[] { { HighPass, 30.0f, 0.7f, 0.0f }, { LowShelf, 200.0f, 0.7f, 6.0f }, { Peak, 1000.0f, 10.0f, 24.0f },
                                    { Notch, 3000.0f, 2.0f, 0.0f }, { HighShelf, 8000.0f, 0.7f, -12.0f }, { LowPass, 18000.0f, 0.7f, 0.0f } };

        for (size_t band = 0; band < P::numBands; ++band)
            setBand (band, bands[band]);

        setParameter (P::outputParameterID, (float) BadAudio::largestOutputGain);
    }

    /** Runs the signal through in blocks; the first non-finite output, or an empty string. */
    std::string runSignal (BadAudio::Signal signal, double sampleRate, double seconds, int blockSize)
    {
        // Two sources with the same start values give the same sequence, so the right channel is
        // the left one negated.
        BadAudio::SignalSource left (signal, sampleRate), right (signal, sampleRate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto total = (int64_t) (seconds * sampleRate);

        // Runs whole blocks, so the length is rounded up: 0.3 s at 48 kHz is 14400 samples, which
        // takes 29 blocks of 512.
        for (int64_t done = 0; done < total; done += blockSize)
        {
            // process leaves its output in this buffer, so both channels are refilled completely
            // before each call.
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, left.next());
                buffer.setSample (1, i, -right.next());
            }

            process (buffer);

            // Checked block by block, so the time in the message is the start of the block in
            // which the output first failed.
            for (int channel = 0; channel < 2; ++channel)
                if (! allFinite (buffer, channel))
                    return std::string (BadAudio::signalName (signal)) + ": non-finite output in channel " + std::to_string (channel)
                           + " after " + std::to_string ((double) done / sampleRate) + " s";
        }

        return {};
    }
};

//==================================================================================================
class NonFiniteInput : public BadAudioTest, public ::testing::WithParamInterface<int> {};

// Each block size runs 18 cases: three values, in one or both channels, for one sample, one block
// or 3000 samples.
TEST_P (NonFiniteInput, DoesNotLatchTheFilters)
{
    const auto blockSize = GetParam();

    for (const auto& badCase : BadAudio::nonFiniteCases())
    {
        SCOPED_TRACE (BadAudio::describe (badCase));
        // A new processor for each case, so filters latched by one case cannot make the next one
        // fail.
        processor = std::make_unique<P>();
        prepare (48000.0, blockSize);
        setBusyBands();

        // Noise, the bad samples from the middle of block 8 on (or block 8 whole), noise again.
        const auto firstBad = (int64_t) 8 * blockSize + (badCase.numBadSamples == 0 ? 0 : blockSize / 2);
        // The end is exclusive. With blocks of 512 and 3000 bad samples, firstBad is 4096 + 256 =
        // 4352 and endOfBad 7352.
        const auto endOfBad = firstBad + (badCase.numBadSamples == 0 ? blockSize : badCase.numBadSamples);
        // The last bad sample is endOfBad - 1: in the example 7351 / 512 gives block 14. Without
        // the - 1, a whole bad block 8 (4096 to 4607) would be taken to end in block 9.
        const auto lastBadBlock = (endOfBad - 1) / blockSize;
        // Leaves four blocks of finite input after the last bad one.
        const auto numBlocks = lastBadBlock + 5;

        BadAudio::SignalSource noise (BadAudio::Signal::noise, 48000.0);
        juce::AudioBuffer<float> buffer (2, blockSize);
        float lastBlockPeak = 0.0f;

        for (int64_t block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = block * blockSize + i;
                const auto bad = n >= firstBad && n < endOfBad;
                // Drawn for bad samples too, so the noise at a given position is the same in all
                // cases.
                const auto sample = 0.5f * noise.next();
                buffer.setSample (0, i, bad ? badCase.value : sample);
                buffer.setSample (1, i, bad && badCase.bothChannels ? badCase.value : sample);
            }

            process (buffer);

            // Blocks that contain bad samples may give non-finite output in the channels that
            // received them; from the next block on, neither channel may.
            if (block > lastBadBlock)
            {
                ASSERT_TRUE (allFinite (buffer, 0) && allFinite (buffer, 1)) << "block " << block << ", the last bad one was " << lastBadBlock;
            }

            // Here the right channel had finite input throughout, so it is checked in the bad
            // blocks as well: the channels must not share filter state.
            if (! badCase.bothChannels)
            {
                ASSERT_TRUE (allFinite (buffer, 1)) << "the right channel caught it in block " << block;
            }

            // Overwritten in each block, so the last one's peak remains. The left channel is
            // measured because it receives the bad samples in every case.
            lastBlockPeak = buffer.getMagnitude (0, 0, blockSize);
        }

        // The filters run again, they are not stuck at silence.
        EXPECT_GT (lastBlockPeak, 0.01f);
    }
}

// At each of these sizes the 3000 bad samples cross a block boundary, even at 4096, where they
// start at sample 2048 of block 8.
INSTANTIATE_TEST_SUITE_P (Engine, NonFiniteInput, ::testing::Values (1, 64, 512, 4096),
                          [] (const auto& testCase) { return "block" + std::to_string (testCase.param); });

//==================================================================================================
class FullScaleInput : public BadAudioTest, public ::testing::WithParamInterface<double> {};

// extremeSettings gives 52 settings, so each sample rate makes 260 runs. Six bands at +24 dB and
// an output gain of 2 come to about 150 dB, a factor near 3e7, which is far inside the range of
// float.
TEST_P (FullScaleInput, NeverGivesNonFiniteOutputAtTheExtremesOfTheRanges)
{
    // Six bands at the same extreme setting (the largest total gain a setting can make) and the
    // largest output gain: five full-scale signals, one second each.
    const auto sampleRate = GetParam();

    for (const auto& setting : BadAudio::extremeSettings())
    {
        processor = std::make_unique<P>();
        prepare (sampleRate, 512);
        setEveryBand (setting);
        setParameter (P::outputParameterID, (float) BadAudio::largestOutputGain);

        // The processor is kept between the signals, so each one starts on the filter state the
        // previous one left.
        for (const auto signal : BadAudio::allSignals())
        {
            // 0.6 s is just long enough for the DC steps to pass through their six levels of a
            // tenth of a second.
            const auto finding = runSignal (signal, sampleRate, signal == BadAudio::Signal::noise ? 1.0 : 0.6, 512);
            ASSERT_TRUE (finding.empty()) << setting.describe() << " at " << sampleRate << " Hz, " << finding;
        }
    }
}

TEST_P (FullScaleInput, NeverGivesNonFiniteOutputAtRandomSettings)
{
    const auto sampleRate = GetParam();
    // Seeded with the sample rate, so a failing run comes back with the same settings when the
    // test is repeated.
    std::mt19937 random ((uint32_t) sampleRate);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int run = 0; run < 25; ++run)
    {
        processor = std::make_unique<P>();
        prepare (sampleRate, 512);
        std::string settings;

        for (size_t band = 0; band < P::numBands; ++band)
        {
            // Frequency and quality are spread evenly on a logarithmic scale: a draw of 0 gives 20
            // Hz and Q 0.1, 0.5 gives 632 Hz and Q 1, and draws near 1 approach 20 kHz and Q 10.
            // The types 0 to 11 are those of BadAudio::Type. Braces evaluate from left to right,
            // which fixes the order of the draws.
            const BandSetting setting { (int) (random() % 12), 20.0f * std::pow (1000.0f, unit (random)), 0.1f * std::pow (100.0f, unit (random)),
                                        -24.0f + 48.0f * unit (random), unit (random) < 0.9f };
            setBand (band, setting);
            // Collected for the failure message. The qualified name is needed because the plain
            // BandSetting here is another type, without this describe().
            settings += " | " + BadAudio::BandSetting { setting.type, setting.frequency, setting.quality, setting.gainDecibels }.describe();
        }

        setParameter (P::outputParameterID, 2.0f * unit (random));

        for (const auto signal : { BadAudio::Signal::noise, BadAudio::Signal::dcSteps })
        {
            // In 0.3 s the DC steps reach their first three levels, 1, -1 and 0.
            const auto finding = runSignal (signal, sampleRate, 0.3, 512);
            ASSERT_TRUE (finding.empty()) << sampleRate << " Hz" << settings << ": " << finding;
        }
    }
}

// The rate is cast to int for the test name, where a decimal point is not allowed: 44100.0 becomes
// 44100Hz.
INSTANTIATE_TEST_SUITE_P (Engine, FullScaleInput, ::testing::ValuesIn (BadAudio::sampleRates()),
                          [] (const auto& testCase) { return std::to_string ((int) testCase.param) + "Hz"; });
} // namespace
