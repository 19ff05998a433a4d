// The cascade kernel, every path it has on this machine, against the framework's float chain (the
// signal path it replaces) and a textbook double-precision loop; its edge cases; the precision
// that single-precision state lacked.

#include <gtest/gtest.h>

#include "DirectFormOne.h"
#include "JuceFloatChain.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
using Path = CascadeKernel::Path;
constexpr int numStages = CascadeKernel::numStages;

std::vector<Path> availablePaths()
{
    std::vector<Path> paths;
    for (auto p : { Path::scalar, Path::sse2, Path::avx2 })
        if (CascadeKernel::isPathAvailable (p))
            paths.push_back (p);
    return paths;
}

std::string pathName (Path p)
{
    return p == Path::scalar ? "scalar" : p == Path::sse2 ? "sse2" : "avx2";
}

// A few channels of audio with the pointer array the kernel takes.
struct Audio
{
    Audio (int numChannels, int numSamples)
        : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples, 0.0f))
    {
    }

    static Audio noise (int numChannels, int numSamples, int seed, float level = 0.5f)
    {
        Audio audio (numChannels, numSamples);
        juce::Random random (seed);
        for (auto& channel : audio.data)
            for (auto& v : channel)
                v = level * (2.0f * random.nextFloat() - 1.0f);
        return audio;
    }

    int numChannels() const { return (int) data.size(); }
    int numSamples() const { return data.empty() ? 0 : (int) data[0].size(); }

    // Pointers to the channels from sample `offset` on.
    std::vector<float*> pointers (int offset = 0)
    {
        std::vector<float*> p;
        for (auto& channel : data)
            p.push_back (channel.data() + offset);
        return p;
    }

    std::vector<std::vector<float>> data;
};

using Processing = std::function<void (float* const*, int numChannels, int numSamples)>;

// Runs the whole of the audio through `process` in consecutive blocks whose sizes cycle through
// the pattern; `beforeBlock` (if any) gets the index of each block first.
void inBlocks (Audio& audio, const std::vector<int>& pattern, const Processing& process,
               const std::function<void (int)>& beforeBlock = {})
{
    for (int start = 0, block = 0; start < audio.numSamples(); ++block)
    {
        const auto size = std::min (pattern[(size_t) block % pattern.size()], audio.numSamples() - start);
        if (beforeBlock)
            beforeBlock (block);
        process (audio.pointers (start).data(), audio.numChannels(), size);
        start += size;
    }
}

double rms (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, v.size());
    double sum = 0;
    for (auto i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

// The difference from the reference over all channels, in dB relative to the reference's RMS.
double differenceDb (const Audio& output, const Audio& reference, size_t from = 0, size_t to = SIZE_MAX,
                     double referenceRms = 0.0)
{
    double diff = 0, ref = 0;
    size_t count = 0;
    for (size_t ch = 0; ch < reference.data.size(); ++ch)
    {
        const auto* out = output.data[ch].data();
        const auto* r = reference.data[ch].data();
        const auto end = std::min (to, reference.data[ch].size());

        for (auto i = from; i < end; ++i)
        {
            const auto d = (double) out[i] - (double) r[i];
            diff += d * d;
            ref += (double) r[i] * r[i];
            ++count;
        }
    }

    if (referenceRms <= 0.0)
        referenceRms = std::sqrt (ref / (double) std::max<size_t> (1, count));

    const auto diffRms = std::sqrt (diff / (double) std::max<size_t> (1, count));
    return diffRms == 0.0 ? -400.0 : 20.0 * std::log10 (diffRms / referenceRms);
}

// Six bands, their bypass flags and the output gain, set up alike in the kernel and a reference.
struct Cascade
{
    double sampleRate = 48000.0;
    std::array<BandSettings, numStages> bands {};
    std::array<bool, numStages> bypassed {};
    float outputGain = 1.0f;

    void applyTo (CascadeKernel& kernel) const
    {
        for (int k = 0; k < numStages; ++k)
        {
            kernel.setSection (k, *BandFilterDesign::designSection (bands[(size_t) k], sampleRate));
            kernel.setBypassed (k, bypassed[(size_t) k]);
        }
        kernel.setOutputGain (outputGain);
    }

    void applyTo (JuceFloatChain& chain) const
    {
        for (int k = 0; k < numStages; ++k)
        {
            chain.setBand (k, bands[(size_t) k]);
            chain.setBypassed (k, bypassed[(size_t) k]);
        }
        chain.setOutputGain (outputGain);
    }

    void applyTo (DirectFormOne& loop) const
    {
        for (int k = 0; k < numStages; ++k)
        {
            loop.setSection (k, *BandFilterDesign::designSection (bands[(size_t) k], sampleRate));
            loop.setBypassed (k, bypassed[(size_t) k]);
        }
        loop.setOutputGain (outputGain);
    }

    void setBypassMask (int mask)
    {
        for (int k = 0; k < numStages; ++k)
            bypassed[(size_t) k] = (mask >> k) & 1;
    }
};

float decibelsToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

// Five moderate peaks spread over the audio band with one band under test at `position`.
Cascade withBandUnderTest (double sampleRate, int position, const BandSettings& band)
{
    static constexpr float others[] = { 150.0f, 420.0f, 1300.0f, 3600.0f, 9500.0f };
    Cascade c;
    c.sampleRate = sampleRate;
    int other = 0;
    for (int k = 0; k < numStages; ++k)
    {
        if (k == position)
        {
            c.bands[(size_t) k] = band;
            continue;
        }

        c.bands[(size_t) k] = { Peak, others[other], 0.9f, decibelsToGain (other % 2 == 0 ? 4.0 : -3.0) };
        ++other;
    }
    return c;
}

Audio renderKernel (Path path, const Cascade& cascade, Audio audio, const std::vector<int>& blocks)
{
    CascadeKernel kernel;
    kernel.usePath (path);
    kernel.prepare (audio.numChannels());
    cascade.applyTo (kernel);
    inBlocks (audio, blocks, [&] (float* const* p, int nc, int ns) { kernel.process (p, nc, ns); });
    return audio;
}

template <typename Reference>
Audio renderReference (Reference& reference, const Cascade& cascade, Audio audio, const std::vector<int>& blocks)
{
    cascade.applyTo (reference);
    inBlocks (audio, blocks, [&] (float* const* p, int nc, int ns) { reference.process (p, nc, ns); });
    return audio;
}

std::string describe (const Cascade& c, int channels)
{
    std::string s = std::to_string ((int) c.sampleRate) + " Hz, " + std::to_string (channels) + " ch:";
    for (const auto& b : c.bands)
        s += " [type " + std::to_string (b.type) + " " + std::to_string (b.frequency) + " Hz Q "
             + std::to_string (b.quality) + " g " + std::to_string (b.gain) + "]";
    return s;
}

const std::vector<int> varyingBlocks { 1, 4096, 3, 64, 511, 17, 2048, 0, 256 };

//==============================================================================
// The kernel against the framework's float chain, 100 Hz-16 kHz, Q 0.5-4, 44.1-96 kHz, 1, 2 and
// 8 channels, blocks of 1 to 4096. Where the float chain itself is within 90 dB of the exact
// (double-precision) result, the kernel is within 90 dB of the chain. Low corners at high rates
// with a high Q are just where single-precision state is off by more (by up to 50 dB below the
// signal here, the fault the kernel mends): there the kernel differs from the chain by no more
// than the chain's own error, and stays within 120 dB of the exact result everywhere.
TEST (CascadeKernel, MatchesTheFrameworkFloatChainForEveryTypeRateAndChannelCount)
{
    static constexpr float frequencies[] = { 100.0f, 1000.0f, 16000.0f };
    static constexpr float qualities[] = { 0.5f, 1.7f, 4.0f };
    static constexpr double gainsDb[] = { -12.0, 6.0, 12.0 };
    static constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    static constexpr int channelCounts[] = { 1, 2, 8 };
    static constexpr float outputGains[] = { 1.0f, 0.5f, 1.8f };
    constexpr int length = 12000;
    int withinNinety = 0, cases = 0;

    for (int type = 0; type <= LastFilterType; ++type)
    {
        for (int j = 0; j < 3; ++j, ++cases)
        {
            const BandSettings band { type, frequencies[j], qualities[(type + j) % 3], decibelsToGain (gainsDb[(type + 2 * j) % 3]) };
            auto cascade = withBandUnderTest (rates[(type + j) % 3], (type + j) % numStages, band);
            cascade.outputGain = outputGains[(type + 2 * j) % 3];
            const auto channels = channelCounts[(type / 3 + j) % 3];
            SCOPED_TRACE (describe (cascade, channels));

            const auto input = Audio::noise (channels, length, 100 * type + j);
            JuceFloatChain chain;
            chain.prepare (cascade.sampleRate, channels, 4096);
            const auto reference = renderReference (chain, cascade, input, varyingBlocks);
            DirectFormOne loop;
            loop.prepare (channels);
            const auto exact = renderReference (loop, cascade, input, varyingBlocks);
            const auto chainError = differenceDb (reference, exact);
            withinNinety += chainError <= -91.0 ? 1 : 0;

            for (auto path : availablePaths())
            {
                SCOPED_TRACE (pathName (path) + ", the float chain is " + std::to_string (chainError) + " dB off exact");
                const auto output = renderKernel (path, cascade, input, varyingBlocks);
                EXPECT_LE (differenceDb (output, reference), std::max (-90.0, chainError + 1.0));
                EXPECT_LE (differenceDb (output, exact), -120.0);
            }
        }
    }

    RecordProperty ("cases_float_chain_within_90_db", std::to_string (withinNinety) + " of " + std::to_string (cases));
    EXPECT_GE (withinNinety, cases / 2); // the table must test the 90 dB bound, not only the fallback
}

TEST (CascadeKernel, MatchesTheDoublePrecisionLoopAtEverySettingIncludingTheExtremes)
{
    static constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    static constexpr float qualities[] = { 0.1f, 0.71f, 10.0f };
    static constexpr double gainsDb[] = { -24.0, 24.0 };
    const std::vector<int> blocks { 1, 333, 64, 1024, 5 };
    constexpr int length = 2048;

    int index = 0;
    double worst = -400.0;
    for (auto rate : rates)
        // 20 Hz, the middle, 20 kHz and a corner above half the rate (designed at 0.49 times the rate)
        for (auto frequency : { 20.0f, 1000.0f, 20000.0f, (float) (0.6 * rate) })
            for (auto quality : qualities)
                for (auto gainDb : gainsDb)
                    for (int type = 0; type <= LastFilterType; ++type, ++index)
                    {
                        const BandSettings band { type, frequency, quality, decibelsToGain (gainDb) };
                        const auto cascade = withBandUnderTest (rate, index % numStages, band);
                        const auto channels = 1 + index % 3;
                        SCOPED_TRACE (describe (cascade, channels));

                        const auto input = Audio::noise (channels, length, index);
                        DirectFormOne loop;
                        loop.prepare (channels);
                        const auto reference = renderReference (loop, cascade, input, blocks);

                        for (auto path : availablePaths())
                        {
                            SCOPED_TRACE (pathName (path));
                            const auto db = differenceDb (renderKernel (path, cascade, input, blocks), reference);
                            EXPECT_LE (db, -120.0);
                            worst = std::max (worst, db);
                        }
                    }

    RecordProperty ("worst_difference_db", std::to_string (worst));
}

// Bands switched off and on between blocks, all bypassed and one band soloed (the others
// bypassed), as the processor does it: each block matches the framework's chain.
TEST (CascadeKernel, BypassAndSoloTransitionsMatchTheFrameworkChainBlockByBlock)
{
    constexpr int blockSize = 256;
    const std::vector<int> masks { 0b000000, 0b000100, 0b100101, 0b111111, 0b000000,
                                   0b111111 & ~(1 << 4), 0b111111 & ~(1 << 0), 0b010000, 0b000000 };
    constexpr int blocksPerMask = 3;

    Cascade cascade;
    cascade.sampleRate = 48000.0;
    cascade.bands = { BandSettings { HighPass, 120.0f, 0.7f, 1.0f }, BandSettings { Peak, 400.0f, 2.0f, decibelsToGain (9.0) },
                      BandSettings { LowShelf, 250.0f, 0.8f, decibelsToGain (-6.0) }, BandSettings { Notch, 2500.0f, 3.0f, 1.0f },
                      BandSettings { HighShelf, 6000.0f, 0.7f, decibelsToGain (6.0) }, BandSettings { LowPass, 14000.0f, 1.2f, 1.0f } };
    cascade.outputGain = 0.8f;

    const auto input = Audio::noise (2, blockSize * blocksPerMask * (int) masks.size(), 7);
    const auto bypassAt = [&] (auto& processor, int block)
    {
        auto c = cascade;
        c.setBypassMask (masks[(size_t) block / blocksPerMask]);
        c.applyTo (processor);
    };

    JuceFloatChain chain;
    chain.prepare (cascade.sampleRate, 2, blockSize);
    auto reference = input;
    inBlocks (reference, { blockSize }, [&] (float* const* p, int nc, int ns) { chain.process (p, nc, ns); },
              [&] (int block) { bypassAt (chain, block); });
    const auto referenceRms = rms (reference.data[0]);

    for (auto path : availablePaths())
    {
        SCOPED_TRACE (pathName (path));
        CascadeKernel kernel;
        kernel.usePath (path);
        kernel.prepare (2);
        auto output = input;
        inBlocks (output, { blockSize }, [&] (float* const* p, int nc, int ns) { kernel.process (p, nc, ns); },
                  [&] (int block) { bypassAt (kernel, block); });

        for (size_t block = 0; block < masks.size() * blocksPerMask; ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            EXPECT_LE (differenceDb (output, reference, block * blockSize, (block + 1) * blockSize, referenceRms), -90.0);
        }

        // All bypassed passes the input through exactly (the output gain aside).
        const auto allBypassed = (size_t) 3 * blocksPerMask * blockSize;
        for (size_t i = allBypassed; i < allBypassed + blockSize; ++i)
            ASSERT_EQ (output.data[1][i], (float) ((double) input.data[1][i] * (double) cascade.outputGain));
    }
}

TEST (CascadeKernel, SimdPathsAgreeWithTheScalarPathForAnyChannelCountAndBlockSize)
{
    Cascade cascade = withBandUnderTest (44100.0, 2, BandSettings { BandPass, 60.0f, 6.0f, 1.0f });
    cascade.outputGain = 1.3f;

    for (int channels = 1; channels <= 9; ++channels)
    {
        SCOPED_TRACE (std::to_string (channels) + " channels");
        const auto input = Audio::noise (channels, 9000, channels);
        const auto mask = [&] (auto& kernel, int block) { auto c = cascade; c.setBypassMask (block % 5 == 3 ? 0b001010 : 0); c.applyTo (kernel); };
        const std::vector<int> blocks { 8192, 0, 1, 2, 3, 100, 7 };

        const auto render = [&] (Path path)
        {
            CascadeKernel kernel;
            kernel.usePath (path);
            kernel.prepare (channels);
            auto audio = input;
            inBlocks (audio, blocks, [&] (float* const* p, int nc, int ns) { kernel.process (p, nc, ns); },
                      [&] (int block) { mask (kernel, block); });
            return audio;
        };

        const auto scalar = render (Path::scalar);
        for (auto path : availablePaths())
        {
            SCOPED_TRACE (pathName (path));
            EXPECT_LE (differenceDb (render (path), scalar), -140.0);
        }
    }
}

TEST (CascadeKernel, ChannelsBeyondThePreparedCountAndEmptyBlocksAreLeftAlone)
{
    const auto cascade = withBandUnderTest (48000.0, 0, BandSettings { Peak, 800.0f, 1.0f, decibelsToGain (10.0) });
    const auto input = Audio::noise (5, 1000, 3);

    for (auto path : availablePaths())
    {
        SCOPED_TRACE (pathName (path));
        CascadeKernel kernel;
        kernel.usePath (path);
        kernel.prepare (3);
        cascade.applyTo (kernel);

        auto audio = input;
        kernel.process (audio.pointers().data(), 0, 1000);    // no channel
        kernel.process (audio.pointers().data(), 5, 0);       // no sample
        kernel.process (nullptr, 0, 0);
        kernel.process (audio.pointers().data(), 5, 600);     // five channels, three prepared
        kernel.process (audio.pointers (600).data(), 5, 400);

        for (int ch = 3; ch < 5; ++ch)
            EXPECT_EQ (audio.data[(size_t) ch], input.data[(size_t) ch]) << "channel " << ch;

        Audio firstThree (3, 1000);
        for (int ch = 0; ch < 3; ++ch)
            firstThree.data[(size_t) ch] = input.data[(size_t) ch];
        const auto expected = renderKernel (path, cascade, firstThree, { 600, 400 });
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ (audio.data[(size_t) ch], expected.data[(size_t) ch]) << "channel " << ch;
    }
}

// A NaN or an infinity in the input poisons the state; the kernel clears such state at the end
// of the block, so the next block comes out as from a reset filter, and other channels never notice.
TEST (CascadeKernel, NonFiniteInputRecoversWithinOneBlockOnItsOwnChannel)
{
    constexpr int blockSize = 300;
    const auto cascade = withBandUnderTest (48000.0, 1, BandSettings { LowPass, 2000.0f, 2.0f, 1.0f });

    for (auto path : availablePaths())
    {
        SCOPED_TRACE (pathName (path));
        auto clean = Audio::noise (3, 3 * blockSize, 11);
        auto poisoned = clean;
        poisoned.data[1][10] = std::numeric_limits<float>::quiet_NaN();
        poisoned.data[2][20] = std::numeric_limits<float>::infinity();
        poisoned.data[2][21] = -std::numeric_limits<float>::infinity();

        const auto output = renderKernel (path, cascade, poisoned, { blockSize });
        const auto cleanOutput = renderKernel (path, cascade, clean, { blockSize });
        EXPECT_EQ (output.data[0], cleanOutput.data[0]);

        // What a filter reset at the start of the second block makes of the rest.
        Audio rest (3, 2 * blockSize);
        for (size_t ch = 0; ch < 3; ++ch)
            std::copy (clean.data[ch].begin() + blockSize, clean.data[ch].end(), rest.data[ch].begin());
        const auto fromReset = renderKernel (path, cascade, rest, { blockSize });

        for (size_t ch = 1; ch < 3; ++ch)
            for (size_t i = blockSize; i < 3 * blockSize; ++i)
            {
                ASSERT_TRUE (std::isfinite (output.data[ch][i])) << "channel " << ch << " sample " << i;
                ASSERT_EQ (output.data[ch][i], fromReset.data[ch][i - blockSize]) << "channel " << ch << " sample " << i;
            }
    }
}

// The amplitude of a sine of the frequency in the output, fitted by least squares over the last
// `windowSeconds` of a `seconds` long render of a sine of amplitude 0.5 through one band.
double sineGainThrough (Path path, const BandSettings& band, double sampleRate, double frequency, double seconds,
                        double windowSeconds)
{
    Cascade cascade;
    cascade.sampleRate = sampleRate;
    cascade.bands[3] = band;
    const auto length = (int) (seconds * sampleRate);
    const auto omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    Audio audio (1, length);
    for (int n = 0; n < length; ++n)
        audio.data[0][(size_t) n] = (float) (0.5 * std::sin (omega * n));

    const auto output = renderKernel (path, cascade, audio, { 512 });

    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (auto n = length - (int) (windowSeconds * sampleRate); n < length; ++n)
    {
        const auto s = std::sin (omega * n), c = std::cos (omega * n), y = (double) output.data[0][(size_t) n];
        ss += s * s; cc += c * c; sc += s * c; ys += y * s; yc += y * c;
    }
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b) / 0.5;
}

// Low corners at high rates, where single-precision state lost the pole positions.
TEST (CascadeKernel, LowCornersKeepTheirDesignedResponse)
{
    for (auto path : availablePaths())
    {
        SCOPED_TRACE (pathName (path));

        const auto notch = sineGainThrough (path, { Notch, 20.0f, 0.71f, 1.0f }, 44100.0, 20.0, 4.0, 1.0);
        EXPECT_LE (20.0 * std::log10 (notch), -100.0);

        const BandSettings highPass { HighPass, 20.0f, 10.0f, 1.0f };
        const auto section = *BandFilterDesign::designSection (highPass, 192000.0);
        const double f = 20.0;
        double designed = 0;
        BandFilterDesign::fillMagnitudes (section, &f, &designed, 1, 192000.0);
        const auto measuredDb = 20.0 * std::log10 (sineGainThrough (path, highPass, 192000.0, 20.0, 2.5, 0.5));
        EXPECT_NEAR (20.0 * std::log10 (designed), 20.0, 0.01);
        EXPECT_NEAR (measuredDb, 20.0, 0.1);
    }
}
}
