#include "engine/BandFilterDesign.h"

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    Coefficients::Ptr padToSecondOrder (Coefficients::Ptr firstOrder)
    {
        // A first-order section holds b0, b1, a1 (normalised by a0).
        const auto* c = firstOrder->coefficients.begin();
        return new Coefficients (c[0], c[1], 0.0f, 1.0f, c[2], 0.0f);
    }
}

float BandFilterDesign::designFrequency (float frequency, double sampleRate) noexcept
{
    if ((double) frequency >= 0.5 * sampleRate)
        return (float) (0.49 * sampleRate);

    return frequency;
}

juce::dsp::IIR::Coefficients<float>::Ptr BandFilterDesign::design (const Band& band, double sampleRate)
{
    const auto fs = sampleRate;
    const auto f = designFrequency (band.frequency, sampleRate);
    const auto q = band.quality;
    const auto g = band.gain;

    switch (band.type)
    {
        case NoFilter:    return padToSecondOrder (new Coefficients (1.0f, 0.0f, 1.0f, 0.0f));
        case HighPass:    return Coefficients::makeHighPass (fs, f, q);
        case HighPass1st: return padToSecondOrder (Coefficients::makeFirstOrderHighPass (fs, f));
        case LowShelf:    return Coefficients::makeLowShelf (fs, f, q, g);
        case BandPass:    return Coefficients::makeBandPass (fs, f, q);
        case AllPass:     return Coefficients::makeAllPass (fs, f, q);
        case AllPass1st:  return padToSecondOrder (Coefficients::makeFirstOrderAllPass (fs, f));
        case Notch:       return Coefficients::makeNotch (fs, f, q);
        case Peak:        return Coefficients::makePeakFilter (fs, f, q, g);
        case HighShelf:   return Coefficients::makeHighShelf (fs, f, q, g);
        case LowPass1st:  return padToSecondOrder (Coefficients::makeFirstOrderLowPass (fs, f));
        case LowPass:     return Coefficients::makeLowPass (fs, f, q);
        default:          return nullptr;
    }
}
