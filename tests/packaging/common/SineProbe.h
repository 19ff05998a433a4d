#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

// Test signals and their measurement: a sine, and the amplitude of one frequency in a stretch
// of a signal (a single-bin DFT; exact when the stretch holds whole periods).
namespace SineProbe
{
    inline std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, double amplitude)
    {
        std::vector<float> signal ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            signal[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * i / sampleRate));

        return signal;
    }

    inline double measureAmplitude (const std::vector<float>& signal, double frequency, double sampleRate,
                                    size_t start, size_t length)
    {
        std::complex<double> sum;

        for (size_t i = start; i < start + length && i < signal.size(); ++i)
            sum += (double) signal[i] * std::polar (1.0, -2.0 * M_PI * frequency * (double) i / sampleRate);

        return 2.0 * std::abs (sum) / (double) length;
    }
}
