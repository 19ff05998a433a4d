#pragma once

#include <cmath>
#include <complex>

// A second-order section from the audio-EQ cookbook designs (bilinear transform with the corner
// prewarped), as an independent expectation of what a band of the equaliser does.
struct CookbookFilter
{
    double b0, b1, b2, a0, a1, a2;

    static CookbookFilter lowPass (double sampleRate, double frequency, double q)
    {
        const auto [cosW, alpha] = prepare (sampleRate, frequency, q);
        return { (1 - cosW) / 2, 1 - cosW, (1 - cosW) / 2, 1 + alpha, -2 * cosW, 1 - alpha };
    }

    static CookbookFilter highPass (double sampleRate, double frequency, double q)
    {
        const auto [cosW, alpha] = prepare (sampleRate, frequency, q);
        return { (1 + cosW) / 2, -(1 + cosW), (1 + cosW) / 2, 1 + alpha, -2 * cosW, 1 - alpha };
    }

    /** A bell of linear gain `gain` at the centre frequency. */
    static CookbookFilter peak (double sampleRate, double frequency, double q, double gain)
    {
        const auto [cosW, alpha] = prepare (sampleRate, frequency, q);
        const auto a = std::sqrt (gain);
        return { 1 + alpha * a, -2 * cosW, 1 - alpha * a, 1 + alpha / a, -2 * cosW, 1 - alpha / a };
    }

    /** |H| at the given frequency. */
    double magnitude (double sampleRate, double frequency) const
    {
        const auto z1 = std::polar (1.0, -2.0 * M_PI * frequency / sampleRate);
        const auto z2 = z1 * z1;
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
    }

private:
    struct Prepared { double cosW, alpha; };

    static Prepared prepare (double sampleRate, double frequency, double q)
    {
        const auto w = 2.0 * M_PI * frequency / sampleRate;
        return { std::cos (w), std::sin (w) / (2.0 * q) };
    }
};
