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

    // The framework's design of each filter type, in the enumeration's order, from the sample
    // rate, the frequency, the quality and the linear gain. Quality is ignored by the first-order
    // types and gain is used only by the two shelves and the peak.
    struct TypeDesign
    {
        FilterType type;
        Section (*design) (double fs, double f, double q, double g);
    };

    // clang-format off
    constexpr TypeDesign typeDesigns[FilterTypes::count] {
        { NoFilter,    [] (double, double, double, double) -> Section { return { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 }; } },
        { HighPass,    [] (double fs, double f, double q, double) { return Designs::makeHighPass (fs, f, q); } },
        { HighPass1st, [] (double fs, double f, double, double) { return padToSecondOrder (Designs::makeFirstOrderHighPass (fs, f)); } },
        { LowShelf,    [] (double fs, double f, double q, double g) { return Designs::makeLowShelf (fs, f, q, g); } },
        { BandPass,    [] (double fs, double f, double q, double) { return Designs::makeBandPass (fs, f, q); } },
        { AllPass,     [] (double fs, double f, double q, double) { return Designs::makeAllPass (fs, f, q); } },
        { AllPass1st,  [] (double fs, double f, double, double) { return padToSecondOrder (Designs::makeFirstOrderAllPass (fs, f)); } },
        { Notch,       [] (double fs, double f, double q, double) { return Designs::makeNotch (fs, f, q); } },
        { Peak,        [] (double fs, double f, double q, double g) { return Designs::makePeakFilter (fs, f, q, g); } },
        { HighShelf,   [] (double fs, double f, double q, double g) { return Designs::makeHighShelf (fs, f, q, g); } },
        { LowPass1st,  [] (double fs, double f, double, double) { return padToSecondOrder (Designs::makeFirstOrderLowPass (fs, f)); } },
        { LowPass,     [] (double fs, double f, double q, double) { return Designs::makeLowPass (fs, f, q); } }
    };
    // clang-format on

    constexpr bool isInEnumerationOrder()
    {
        for (size_t i = 0; i < FilterTypes::count; ++i)
            if ((size_t) typeDesigns[i].type != i)
                return false;

        return true;
    }

    static_assert (isInEnumerationOrder(), "the designs are looked up by the type's value");

    // The section of the settings' type before normalisation; empty for a type outside the twelve.
    std::optional<Section> designUnnormalised (const BandSettings& settings, double sampleRate) noexcept
    {
        if (FilterTypes::find (settings.type) == nullptr)
            return std::nullopt;

        const auto f = (double) BandFilterDesign::designFrequency (settings.frequency, sampleRate);
        return typeDesigns[settings.type].design (sampleRate, f, (double) settings.quality, (double) settings.gain);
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
    const auto section = designUnnormalised (settings, sampleRate);

    if (! section)
        return std::nullopt;

    const auto& c = *section;
    const auto a0 = c[3];
    return CascadeKernel::Section { c[0] / a0, c[1] / a0, c[2] / a0, c[4] / a0, c[5] / a0 };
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
