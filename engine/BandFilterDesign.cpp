#include "engine/BandFilterDesign.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>

namespace
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<double>;

    // b0, b1, b2, a0, a1, a2 of a second-order section; a first-order design (b0, b1, a0, a1)
    // gets b2 = a2 = 0, which is the same response.
    using Section = std::array<double, 6>;

    Section padToSecondOrder (const std::array<double, 4>& c)
    {
        return { c[0], c[1], 0.0, c[2], c[3], 0.0 };
    }
}

float BandFilterDesign::designFrequency (float frequency, double sampleRate) noexcept
{
    if ((double) frequency >= 0.5 * sampleRate)
        return (float) (0.49 * sampleRate);

    return frequency;
}

std::optional<CascadeKernel::Section> BandFilterDesign::designSection (const BandSettings& settings,
                                                                      double sampleRate) noexcept
{
    const auto fs = sampleRate;
    const auto f = (double) designFrequency (settings.frequency, sampleRate);
    const auto q = (double) settings.quality;
    const auto g = (double) settings.gain;

    const auto normalised = [] (const Section& c)
    {
        const auto a0 = c[3];
        return CascadeKernel::Section { c[0] / a0, c[1] / a0, c[2] / a0, c[4] / a0, c[5] / a0 };
    };

    switch (settings.type)
    {
        case NoFilter:    return CascadeKernel::Section {};
        case HighPass:    return normalised (Designs::makeHighPass (fs, f, q));
        case HighPass1st: return normalised (padToSecondOrder (Designs::makeFirstOrderHighPass (fs, f)));
        case LowShelf:    return normalised (Designs::makeLowShelf (fs, f, q, g));
        case BandPass:    return normalised (Designs::makeBandPass (fs, f, q));
        case AllPass:     return normalised (Designs::makeAllPass (fs, f, q));
        case AllPass1st:  return normalised (padToSecondOrder (Designs::makeFirstOrderAllPass (fs, f)));
        case Notch:       return normalised (Designs::makeNotch (fs, f, q));
        case Peak:        return normalised (Designs::makePeakFilter (fs, f, q, g));
        case HighShelf:   return normalised (Designs::makeHighShelf (fs, f, q, g));
        case LowPass1st:  return normalised (padToSecondOrder (Designs::makeFirstOrderLowPass (fs, f)));
        case LowPass:     return normalised (Designs::makeLowPass (fs, f, q));
        default:          return std::nullopt;
    }
}

void BandFilterDesign::fillMagnitudes (const CascadeKernel::Section& c, const double* frequencies,
                                       double* magnitudes, size_t count, double sampleRate) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        // H(z) at z^-1 = e^(-jw)
        const auto w = juce::MathConstants<double>::twoPi * frequencies[i] / sampleRate;
        const std::complex<double> z1 = std::polar (1.0, -w);
        const auto z2 = z1 * z1;
        const auto numerator = c.b0 + c.b1 * z1 + c.b2 * z2;
        const auto denominator = 1.0 + c.a1 * z1 + c.a2 * z2;
        // |N| / |D| without the complex division and hypot (the library's careful versions cost
        // most of the curve, which the message thread computes under a parameter's listener lock).
        magnitudes[i] = std::sqrt (std::norm (numerator) / std::norm (denominator));
    }
}
