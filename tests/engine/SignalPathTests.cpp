// The audio path against the response curves, and the signal path's edge cases.

#include "ProcessorFixture.h"

#include <cmath>
#include <complex>

namespace
{
using P = SonavexAudioProcessor;

// Feeds a steady sine through the processor and measures the gain at that frequency by a least-squares
// fit of a sine and a cosine to the settled output (exact for any window length).
double measureGain (P& processor, double sampleRate, double frequency, double settleSeconds, int numChannels)
{
    constexpr int blockSize = 1024;
    // A quarter of full scale; the fitted amplitude is divided by it at the end, so the result is
    // a plain gain factor.
    constexpr double amplitude = 0.25;
    const auto omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const auto settle = (int64_t) std::ceil (settleSeconds * sampleRate);
    // The window is at least 50 ms and at least 20 periods. At 48 kHz a 20 Hz sine needs 48000
    // samples, while at 1 kHz 20 periods are only 960, so the 2400 samples of 50 ms win.
    const auto window = (int64_t) std::ceil (std::max (0.05 * sampleRate, 20.0 * sampleRate / frequency));

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    // Sums for the normal equations of the fit y = a * sin + b * cos: the products of the two
    // basis functions, and of the output with each.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

    for (int64_t start = 0; start < settle + window; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The phase comes from the absolute sample index, so the sine runs on without a jump
            // from block to block. The buffer is processed in place and has to be refilled each
            // time.
            const auto x = (float) (amplitude * std::sin (omega * (double) (start + i)));
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, x);
        }

        processor.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = start + i;
            // Samples before the settling time still carry the filters' transient and would bias
            // the fit.
            if (n < settle)
                continue;

            const auto s = std::sin (omega * (double) n), c = std::cos (omega * (double) n);
            const auto y = (double) buffer.getSample (0, i);
            ss += s * s; cc += c * c; sc += s * c; ys += y * s; yc += y * c;

            // The comparison is exact. A NaN differs even from itself, so it ends up here too; -1
            // cannot be mistaken for a gain because the square root below is never negative.
            for (int ch = 1; ch < numChannels; ++ch)
                if (buffer.getSample (ch, i) != buffer.getSample (0, i))
                    return -1.0; // channels must be processed alike
        }
    }

    // Cramer's rule on the 2x2 system. Near half the sample rate the sine samples approach zero
    // and so does the determinant, which is why callers keep the frequency clear of that point.
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    // The phase shift only divides the amplitude between a and b: a = 0.3 and b = 0.4 give 0.5,
    // which is a gain of 2.
    return std::sqrt (a * a + b * b) / amplitude;
}

struct Scenario
{
    std::string name;
    double sampleRate;
    std::vector<std::pair<size_t, ProcessorFixture::BandSetting>> bands; // all other bands inactive
    // Index of the soloed band; -1 or any other index that is not a band means no solo, and the
    // active flags decide.
    int solo = -1;
    // A linear factor, not decibels.
    float output = 1.0f;
    bool keepDefaults = false; // leave the default bands as they are instead of deactivating them
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }

std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> list;
    // Indexed by the filter type constant, so the order has to follow that of the constants.
    const char* typeNames[] = { "NoFilter", "HighPass", "HighPass1st", "LowShelf", "BandPass", "AllPass",
                                "AllPass1st", "Notch", "Peak", "HighShelf", "LowPass1st", "LowPass" };

    struct Setting { const char* name; double sampleRate; float frequency, quality, gainDecibels; };
    // The names become part of GoogleTest parameter names, which allow only letters, digits and
    // underscores; hence "0p3" for 0.3.
    const Setting settings[] = {
        { "44k_1kHz", 44100.0, 1000.0f, 0.707f, 6.0f },
        { "44k_8kHz_Q2", 44100.0, 8000.0f, 2.0f, -12.0f },
        { "96k_60Hz_Q8", 96000.0, 60.0f, 8.0f, 18.0f },
        { "96k_15kHz_Q0p3", 96000.0, 15000.0f, 0.3f, -24.0f },
        // above half the sample rate: designed just below it
        { "22k_20kHz", 22050.0, 20000.0f, 0.707f, 9.0f },
        { "22k_11025Hz_Q3", 22050.0, 11025.0f, 3.0f, -6.0f },
    };

    // Twelve types times six settings give 72 scenarios with a single band each. Taking the type
    // modulo 6 spreads them over the band slots, so no slot is left to the mixed scenarios alone.
    for (int type = NoFilter; type <= LowPass; ++type)
        for (auto& s : settings)
            list.push_back ({ std::string (typeNames[type]) + "_" + s.name, s.sampleRate,
                              { { (size_t) type % 6, { type, s.frequency, s.quality, s.gainDecibels } } } });

    list.push_back ({ "Defaults44k", 44100.0, {}, -1, 1.0f, true });
    list.push_back ({ "Defaults22k", 22050.0, {}, -1, 1.0f, true });
    // Each setting reads type, frequency, quality, gain in decibels and, where given, the active
    // flag.
    list.push_back ({ "Mixed48kOutput1p5", 48000.0,
                      { { 0, { HighPass1st, 80, 1, 0 } }, { 1, { LowShelf, 200, 0.9f, 8 } },
                        { 2, { Notch, 700, 4, 0 } }, { 3, { Peak, 2500, 1.5f, -9 } },
                        { 4, { AllPass, 6000, 2, 0 } }, { 5, { LowPass, 14000, 1.2f, 0 } } }, -1, 1.5f });
    // Bands 1 and 5 have audible settings but are switched off, so only bands 0 and 3 may show in
    // the curve and the audio.
    list.push_back ({ "MixedSomeInactive96kOutput0p5", 96000.0,
                      { { 0, { HighPass, 40, 0.5f, 0 } }, { 1, { Peak, 300, 3, 12, false } },
                        { 3, { HighShelf, 3000, 0.707f, -6 } }, { 5, { BandPass, 1500, 0.8f, 0, false } } }, -1, 0.5f });
    // The solo must bring in band 3 although it is inactive, and shut out bands 0 and 5. Its 15 dB
    // are a factor of about 5.62, so with the output gain the curve peaks near 7.03.
    list.push_back ({ "SoloInactiveBand48k", 48000.0,
                      { { 0, { LowShelf, 100, 1, 12 } }, { 3, { Peak, 1200, 2, 15, false } },
                        { 5, { LowPass1st, 3000, 1, 0 } } }, 3, 1.25f });
    list.push_back ({ "SoloOutsideRangeIsNoSolo44k", 44100.0,
                      { { 2, { Peak, 800, 1, 10 } }, { 4, { HighPass1st, 2000, 1, 0, false } } }, 7, 2.0f });
    return list;
}

class CurveMatchesAudio : public ProcessorFixture, public ::testing::WithParamInterface<Scenario>
{
};
} // namespace

TEST_P (CurveMatchesAudio, SteadyStateSinesFollowTheCurves)
{
    const auto& scenario = GetParam();
    const auto fs = scenario.sampleRate;
    // Preparing comes before the band changes, so the curves and filters checked below are those
    // rebuilt by parameter changes on a prepared processor.
    processor->prepareToPlay (fs, 1024);

    if (! scenario.keepDefaults)
        deactivateAllBands();

    double slowestTimeConstant = 0.01;

    for (auto& [index, setting] : scenario.bands)
    {
        setBand (index, setting);
        // The same limit the processor applies to its designs: at 22050 Hz a band at 20 kHz is
        // designed at 10804.5 Hz.
        const auto designed = std::min ((double) setting.frequency, 0.49 * fs);
        // A resonant second-order section decays with a time constant of 2Q / omega; the floor of
        // 1 covers first-order types and low Q, and the leading 2 is a margin. For 60 Hz and Q 8
        // this gives 32 / 377, about 85 ms.
        slowestTimeConstant = std::max (slowestTimeConstant,
                                        2.0 * std::max (2.0 * setting.quality, 1.0) / (juce::MathConstants<double>::twoPi * designed));
    }

    // The default bands are not listed in the scenario, so a 20 Hz band with Q 0.707 stands in for
    // the slowest one, giving about 22.5 ms.
    if (scenario.keepDefaults)
        slowestTimeConstant = 2.0 * 2.0 * 0.707 / (juce::MathConstants<double>::twoPi * 20.0);

    setParameter ("output", scenario.output);
    processor->setSoloedBand (scenario.solo);

    const auto& grid = processor->getResponseFrequencies();
    const auto& overall = processor->getOverallMagnitudes();
    ASSERT_EQ (grid.size(), 300u);
    ASSERT_EQ (overall.size(), 300u);

    // The overall curve is the output gain times the bands in effect.
    const bool validSolo = (unsigned) scenario.solo < P::numBands;
    int bandsInEffect = 0;
    size_t bandInEffect = 0;

    for (size_t i = 0; i < 300; ++i)
    {
        double expected = scenario.output;

        // A valid solo selects its band whatever the active flag says; without one the flags
        // select. With no band selected the expected curve is just the output gain.
        for (size_t b = 0; b < P::numBands; ++b)
            if (validSolo ? (int) b == scenario.solo : processor->getBand (b)->active.load())
                expected *= processor->getBand (b)->magnitudes[i];

        // The absolute term keeps the tolerance above zero where a notch takes the curve close to
        // zero.
        ASSERT_NEAR (overall[i], expected, 1.0e-9 * expected + 1.0e-12) << "grid point " << i;
    }

    // The index ends up as the last band found, so it means something only when the count is
    // exactly 1.
    for (size_t b = 0; b < P::numBands; ++b)
        if (validSolo ? (int) b == scenario.solo : processor->getBand (b)->active.load())
            ++bandsInEffect, bandInEffect = b;

    // Twelve time constants shrink a transient to about 6e-6 of its size, well below the
    // tolerances. Each measurement needs this wait, because the filters still hold the state of
    // the previous frequency.
    const auto settle = 0.05 + 12.0 * slowestTimeConstant;

    // Every seventh grid point keeps the run time down. Stopping at 0.45 fs, 9922.5 Hz at 22050
    // Hz, stays below half the sample rate, where the fit degenerates.
    for (size_t i = 0; i < 300 && grid[i] < 0.45 * fs; i += 7)
    {
        const auto measured = measureGain (*processor, fs, grid[i], settle, 2);
        ASSERT_GE (measured, 0.0) << "channels differ at " << grid[i] << " Hz";
        EXPECT_NEAR (measured, overall[i], 0.01 * overall[i] + 1.0e-4) << grid[i] << " Hz";

        // With a single band in effect, dividing out the output gain leaves that band's own curve,
        // which can then be checked directly against the audio.
        if (bandsInEffect == 1)
        {
            EXPECT_NEAR (measured / scenario.output, processor->getBand (bandInEffect)->magnitudes[i],
                         0.01 * processor->getBand (bandInEffect)->magnitudes[i] + 1.0e-4) << grid[i] << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, CurveMatchesAudio, ::testing::ValuesIn (makeScenarios()),
                          [] (const auto& testInfo) { return testInfo.param.name; });

//==================================================================================================
class SignalPathTest : public ProcessorFixture
{
protected:
    // The gain of the designed filter at a frequency, from an independent evaluation of JUCE's design.
    static double designMagnitude (const juce::dsp::IIR::Coefficients<float>::Ptr& c, double f, double fs)
    {
        return c->getMagnitudeForFrequency (f, fs);
    }

    // The seed makes the result repeatable: two calls with equal arguments return the same
    // samples, and tests use the second call as the untouched original. Values lie between -1 and
    // 1.
    juce::AudioBuffer<float> noise (int channels, int samples, int seed = 1)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        return b;
    }
};

TEST_F (SignalPathTest, ChangeBeforePrepareOnlyWritesTheField)
{
    setParameter (P::getFrequencyParameterID (2), 700.0f);
    setParameter (P::getGainParameterID (2), 4.0f);

    EXPECT_EQ (processor->getBand (2)->frequency, 700.0f);
    EXPECT_NEAR (processor->getBand (2)->gain, 4.0f, 1.0e-3f);
    // Until the processor is prepared the curves keep their initial values, 1 for a band and 0 for
    // the overall curve, even though the fields have changed.
    EXPECT_EQ (processor->getBand (2)->magnitudes, std::vector<double> (300, 1.0));
    EXPECT_EQ (processor->getOverallMagnitudes(), std::vector<double> (300, 0.0));

    processor->prepareToPlay (48000.0, 256);

    const auto& curve = processor->getBand (2)->magnitudes;
    const auto peak = std::max_element (curve.begin(), curve.end()) - curve.begin();
    // The peak can only fall on a grid point, so 2.5 percent, or 17.5 Hz, is allowed around 700
    // Hz. The gain of 4 is a linear factor.
    EXPECT_NEAR (processor->getResponseFrequencies()[(size_t) peak], 700.0, 700.0 * 0.025);
    EXPECT_NEAR (curve[(size_t) peak], 4.0, 0.05);
}

// A host that never prepared us gets its audio back untouched; one that hands over more channels
// than it prepared gets the extra ones back untouched, while the prepared ones are filtered.
TEST_F (SignalPathTest, UnpreparedProcessingAndUnpreparedChannelsPassThrough)
{
    // Both settings would visibly change the signal, so equal samples prove that neither the
    // filters nor the output gain ran.
    setParameter (P::getGainParameterID (2), 8.0f);
    setParameter ("output", 0.5f);

    auto unprepared = noise (2, 256);
    const auto original = noise (2, 256);
    process (unprepared);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (unprepared.getSample (ch, i), original.getSample (ch, i)) << "before prepareToPlay";

    processor->prepareToPlay (48000.0, 256);
    auto wide = noise (4, 256);
    const auto wideOriginal = noise (4, 256);
    process (wide);

    for (int ch = 0; ch < 4; ++ch)
    {
        bool changed = false;
        for (int i = 0; i < 256; ++i)
            changed = changed || wide.getSample (ch, i) != wideOriginal.getSample (ch, i);
        // Channels 0 and 1 must differ somewhere, while channels 2 and 3 must match bit for bit,
        // which means that the output gain skips them too.
        EXPECT_EQ (changed, ch < 2) << "channel " << ch << " of 4, two prepared";
    }
}

TEST_F (SignalPathTest, NoFilterIsTheIdentity)
{
    processor->prepareToPlay (44100.0, 512);

    for (size_t b = 0; b < P::numBands; ++b)
        setParameter (P::getTypeParameterID (b), (float) NoFilter);

    for (size_t b = 0; b < P::numBands; ++b)
        EXPECT_EQ (processor->getBand (b)->magnitudes, std::vector<double> (300, 1.0)) << b;
    EXPECT_EQ (processor->getOverallMagnitudes(), std::vector<double> (300, 1.0));

    // The same input goes through four times. Any filter state carried over from one block would
    // break the exact equality in the next.
    const auto input = noise (2, 512);
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = input;
        process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block;
    }
}

TEST_F (SignalPathTest, SoloOverridesActiveFlags)
{
    processor->prepareToPlay (48000.0, 512);
    setParameter (P::getGainParameterID (3), 4.0f);   // High Mids: peak at 1 kHz, +12 dB
    setParameter (P::getActiveParameterID (3), 0.0f);

    // A copy, because the curve is compared again after the solo has changed it and been lifted.
    auto overallWithout = processor->getOverallMagnitudes();
    const auto gainWithout = measureGain (*processor, 48000.0, 1000.0, 0.2, 2);

    processor->setSoloedBand (3);
    EXPECT_TRUE (processor->isBandSoloed (3));
    EXPECT_FALSE (processor->isBandSoloed (-1));
    // Holds without a factor because the output gain is still at its default of 1.
    for (size_t i = 0; i < 300; ++i)
        EXPECT_DOUBLE_EQ (processor->getOverallMagnitudes()[i], processor->getBand (3)->magnitudes[i]) << i;
    EXPECT_NEAR (measureGain (*processor, 48000.0, 1000.0, 0.2, 2), 4.0, 0.04);

    processor->setSoloedBand (-1);
    EXPECT_EQ (processor->getOverallMagnitudes(), overallWithout);
    EXPECT_NEAR (measureGain (*processor, 48000.0, 1000.0, 0.2, 2), gainWithout, 1.0e-3);

    // An index beyond the last band must behave like -1 and not silence or select anything.
    processor->setSoloedBand (7);
    EXPECT_EQ (processor->getOverallMagnitudes(), overallWithout);
    EXPECT_NEAR (measureGain (*processor, 48000.0, 1000.0, 0.2, 2), gainWithout, 1.0e-3);
}

TEST_F (SignalPathTest, OutputGainAppliesFromTheNextBlockWithoutRamp)
{
    processor->prepareToPlay (44100.0, 256);
    deactivateAllBands();

    const auto input = noise (2, 256, 7);
    auto buffer = input;
    // One block at the default gain comes first, so a ramp from the old gain to the new would show
    // in the first samples of the next block.
    process (buffer);

    for (auto [gain, name] : { std::pair { 0.0f, "silence" }, std::pair { 2.0f, "double" }, std::pair { 0.5f, "half" } })
    {
        setParameter ("output", gain);
        buffer = input;
        process (buffer);

        // Exact equality is possible because, with all bands off, each sample undergoes a single
        // float multiplication.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i) * gain) << name << " at sample " << i;
    }
}

TEST_F (SignalPathTest, ChangesAfterReleaseStillRebuild)
{
    processor->prepareToPlay (48000.0, 512);
    processor->releaseResources();

    // The sample rate from the earlier prepareToPlay must still be used after the release; all
    // four changes have to show up in the final curve.
    setParameter (P::getTypeParameterID (1), (float) Peak);
    setParameter (P::getFrequencyParameterID (1), 3000.0f);
    setParameter (P::getQualityParameterID (1), 2.0f);
    setParameter (P::getGainParameterID (1), 0.25f);

    const auto reference = juce::dsp::IIR::Coefficients<float>::makePeakFilter (48000.0, 3000.0f, 2.0f, 0.25f);
    const auto& grid = processor->getResponseFrequencies();
    for (size_t i = 0; i < 300; i += 10)
        EXPECT_NEAR (processor->getBand (1)->magnitudes[i], designMagnitude (reference, grid[i], 48000.0),
                     1.0e-3 * designMagnitude (reference, grid[i], 48000.0)) << grid[i];

    // The running filter got the new design, too.
    processor->setSoloedBand (1);
    // At its centre a peak filter's gain equals its gain factor, so the sine must come back at a
    // quarter of its level.
    EXPECT_NEAR (measureGain (*processor, 48000.0, 3000.0, 0.1, 2), 0.25, 0.0025 + 1.0e-4);
}

TEST_F (SignalPathTest, BandsAboveHalfTheSampleRateAreDesignedJustBelowIt)
{
    // The last field tells whether the frequency is too high for the sample rate and is replaced
    // by 0.49 fs in the design.
    struct Case { double fs; float frequency; int type; bool mended; };
    // Exactly half the sample rate, as with 11025 Hz at 22050 Hz, counts as too high. At 44100 Hz
    // the limit is 21609 Hz, so 20 kHz is used as it stands.
    const Case cases[] = {
        { 22050.0, 20000.0f, LowPass, true }, { 22050.0, 11025.0f, Peak, true }, { 22050.0, 15000.0f, HighShelf, true },
        { 32000.0, 20000.0f, HighPass, true }, { 32000.0, 16000.0f, LowPass1st, true }, { 32000.0, 18000.0f, Notch, true },
        { 44100.0, 20000.0f, LowPass, false }, { 48000.0, 20000.0f, Peak, false }, { 96000.0, 20000.0f, HighShelf, false },
    };

    using C = juce::dsp::IIR::Coefficients<float>;
    auto design = [] (int type, double fs, float f)
    {
        // These have to match the quality and the gain passed to setBand below, where the factor
        // of 2 is converted to decibels.
        const float q = 2.0f, g = 2.0f;
        switch (type)
        {
            case LowPass:    return C::makeLowPass (fs, f, q);
            case HighPass:   return C::makeHighPass (fs, f, q);
            case Peak:       return C::makePeakFilter (fs, f, q, g);
            case HighShelf:  return C::makeHighShelf (fs, f, q, g);
            case LowPass1st: return C::makeFirstOrderLowPass (fs, f);
            default:         return C::makeNotch (fs, f, q);
        }
    };

    for (auto& c : cases)
    {
        processor = std::make_unique<P>();
        processor->prepareToPlay (c.fs, 512);
        setBand (4, { c.type, c.frequency, 2.0f, juce::Decibels::gainToDecibels (2.0f) });

        // Only the design is limited; the field and the parameter must still hold the frequency
        // that was set.
        EXPECT_EQ (processor->getBand (4)->frequency, c.frequency) << "the user's value is kept";
        EXPECT_EQ (getParameter (P::getFrequencyParameterID (4)), c.frequency);

        const auto applied = c.mended ? (float) (0.49 * c.fs) : c.frequency;
        const auto reference = design (c.type, c.fs, applied);
        const auto& grid = processor->getResponseFrequencies();

        for (size_t i = 0; i < 300 && grid[i] < 0.45 * c.fs; i += 5)
        {
            const auto expected = designMagnitude (reference, grid[i], c.fs);
            EXPECT_NEAR (processor->getBand (4)->magnitudes[i], expected, 2.0e-3 * expected + 1.0e-5)
                << c.fs << " Hz, band at " << c.frequency << ", grid " << grid[i];
        }

        // The comparison above stops at 0.45 fs, so this covers the rest of the grid, including
        // points above half the sample rate.
        for (auto m : processor->getBand (4)->magnitudes)
            ASSERT_TRUE (std::isfinite (m));
    }
}
