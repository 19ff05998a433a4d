#pragma once

// The setting the kernel benchmarks measure: stereo at 48 kHz, six +6 dB peaks, white noise.
// Shared by the timed benchmarks and the instruction-count program.

#include "JuceFloatChain.h"

#include <string>

namespace CascadeKernelBench
{
    constexpr int numChannels = 2;
    constexpr double sampleRate = 48000.0;

    inline BandSettings peak (int band)
    {
        return { Peak, 100.0f * std::pow (3.0f, (float) band), 1.5f, 2.0f }; // +6 dB
    }

    inline void setUp (CascadeKernel& kernel, CascadeKernel::Path path)
    {
        kernel.usePath (path);
        kernel.prepare (numChannels);
        for (int k = 0; k < CascadeKernel::numStages; ++k)
            kernel.setSection (k, *BandFilterDesign::designSection (peak (k), sampleRate));
    }

    inline void setUp (JuceFloatChain& chain, int blockSize)
    {
        chain.prepare (sampleRate, numChannels, blockSize);
        for (int k = 0; k < CascadeKernel::numStages; ++k)
            chain.setBand (k, peak (k));
    }

    /** Noise of the level; a level of 1e-39 makes every sample a subnormal float. */
    inline juce::AudioBuffer<float> noise (int blockSize, float level)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
        return buffer;
    }

    inline bool parsePath (const std::string& name, CascadeKernel::Path& path)
    {
        if (name == "scalar") path = CascadeKernel::Path::scalar;
        else if (name == "sse2") path = CascadeKernel::Path::sse2;
        else if (name == "avx2") path = CascadeKernel::Path::avx2;
        else return false;
        return true;
    }
}
