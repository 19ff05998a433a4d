// Every filter type at extreme settings and sample rates stays finite and bounded for a minute of
// full-scale white noise: a design that is unstable, or far from the curve it shows, fails here.

#include "ProcessorFixture.h"
#include "engine/BandFilterDesign.h"

#include <cmath>
#include <complex>

namespace
{
using P = SonavexAudioProcessor;

struct StabilityCase
{
    int type;
    double sampleRate;
};

const char* typeName (int type)
{
    const char* names[] = { "NoFilter", "HighPass", "HighPass1st", "LowShelf", "BandPass", "AllPass",
                            "AllPass1st", "Notch", "Peak", "HighShelf", "LowPass1st", "LowPass" };
    return names[type];
}

void PrintTo (const StabilityCase& c, std::ostream* os) { *os << typeName (c.type) << " at " << c.sampleRate << " Hz"; }

bool usesQuality (int type) { return type != NoFilter && type != HighPass1st && type != AllPass1st && type != LowPass1st; }
bool usesGain (int type)    { return type == LowShelf || type == Peak || type == HighShelf; }

std::vector<StabilityCase> makeCases()
{
    std::vector<StabilityCase> cases;
    for (auto fs : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (int type = NoFilter; type <= LowPass; ++type)
            cases.push_back ({ type, fs });
    return cases;
}

// What a section can give at most: the largest magnitude up to half the sample rate (the response
// grid stops at 20 kHz and would miss a shelf's top at high rates) and the impulse response's L1
// norm, which is the exact worst-case gain for bounded input (an all-pass has magnitude 1 but an L1
// norm of up to 5 or so, and white noise gets close to it).
struct SectionLimits
{
    double largestGain = 0.0;
    double l1 = 0.0;
    bool stable = false;
};

double magnitudeAt (const CascadeKernel::Section& section, double frequency, double fs)
{
    double magnitude = 0.0;
    BandFilterDesign::fillMagnitudes (section, &frequency, &magnitude, 1, fs);
    return magnitude;
}

SectionLimits limitsOf (const CascadeKernel::Section& section, double fs)
{
    SectionLimits limits;
    const double b0 = section.b0, b1 = section.b1, b2 = section.b2, a1 = section.a1, a2 = section.a2;
    limits.stable = std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;

    constexpr int points = 8000;
    for (int i = 0; i <= points; ++i)
    {
        const auto f = std::exp (std::log (0.5 * fs) * (double) i / points); // 1 Hz ... fs / 2
        limits.largestGain = std::max (limits.largestGain, magnitudeAt (section, std::min (f, 0.5 * fs), fs));
    }
    limits.largestGain = std::max ({ limits.largestGain, magnitudeAt (section, 0.0, fs),
                                     magnitudeAt (section, 0.5 * fs, fs) });

    double s1 = 0.0, s2 = 0.0;
    for (int64_t n = 0; n < (int64_t) (60.0 * fs); ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        limits.l1 += std::abs (y);
        if (n > 16 && std::abs (s1) + std::abs (s2) < 1.0e-12)
            break;
    }

    return limits;
}

class FilterStability : public ProcessorFixture, public ::testing::WithParamInterface<StabilityCase>
{
};
} // namespace

TEST_P (FilterStability, BoundedForAMinuteOfFullScaleNoise)
{
    const auto [type, fs] = GetParam();
    constexpr int blockSize = 16384;
    constexpr size_t band = 2; // the band under test; the others are off
    const auto totalSamples = (int64_t) (60.0 * fs);

    std::vector<float> qualities { 0.707f }, gains { 0.0f };
    if (usesQuality (type)) qualities = { 0.1f, 10.0f };
    if (usesGain (type))    gains = { -24.0f, 24.0f };

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;
    uint32_t noise = 0x9e3779b9u;

    for (auto frequency : { 20.0f, 20000.0f })
        for (auto quality : qualities)
            for (auto gain : gains)
            {
                // A fresh processor each time: a filter's state left over from a louder setting is
                // a transient of the change, not a property of the setting under test.
                processor = std::make_unique<P>();
                setChannels (1);
                processor->prepareToPlay (fs, blockSize);
                deactivateAllBands();
                setBand (band, { type, frequency, quality, gain, true });

                const auto setting = std::string (typeName (type)) + " at " + std::to_string ((int) frequency) + " Hz, Q "
                                     + juce::String (quality, 3).toStdString() + ", " + std::to_string ((int) gain)
                                     + " dB, " + std::to_string ((int) fs) + " Hz";

                // The band's curve is the double-precision design that runs; judge the output by
                // that design's limits.
                const auto section = BandFilterDesign::designSection (processor->getBand (band)->getSettings(), fs);
                ASSERT_TRUE (section.has_value());
                std::vector<double> designed (300);
                BandFilterDesign::fillMagnitudes (*section, processor->getResponseFrequencies().data(), designed.data(), 300, fs);
                ASSERT_EQ (processor->getBand (band)->magnitudes, designed) << setting;

                const auto limits = limitsOf (*section, fs);
                EXPECT_TRUE (limits.stable) << setting << ": poles on or outside the unit circle";
                ASSERT_TRUE (std::isfinite (limits.largestGain) && std::isfinite (limits.l1)) << setting;

                const auto bound = (float) std::max (2.0 * limits.largestGain, 1.25 * limits.l1);
                float peak = 0.0f;

                for (int64_t done = 0; done < totalSamples; done += blockSize)
                {
                    auto* data = buffer.getWritePointer (0);
                    for (int i = 0; i < blockSize; ++i)
                    {
                        noise ^= noise << 13; noise ^= noise >> 17; noise ^= noise << 5;
                        data[i] = (float) (int32_t) noise * (1.0f / 2147483648.0f);
                    }

                    processor->processBlock (buffer, midi);

                    const auto range = juce::FloatVectorOperations::findMinAndMax (data, blockSize);
                    const auto blockPeak = std::max (-range.getStart(), range.getEnd());
                    // NaN compares false both ways: test for "inside" so that NaN fails.
                    if (! (range.getStart() >= -bound && range.getEnd() <= bound))
                    {
                        peak = std::isfinite (blockPeak) ? blockPeak : std::numeric_limits<float>::quiet_NaN();
                        break;
                    }

                    peak = std::max (peak, blockPeak);
                }

                EXPECT_TRUE (peak <= bound) << setting << ": peak " << peak << ", largest gain " << limits.largestGain
                                            << ", L1 norm " << limits.l1;
            }
}

INSTANTIATE_TEST_SUITE_P (Engine, FilterStability, ::testing::ValuesIn (makeCases()),
                          [] (const auto& testInfo)
                          {
                              return std::string (typeName (testInfo.param.type)) + "_" + std::to_string ((int) testInfo.param.sampleRate);
                          });
