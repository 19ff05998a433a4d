// The filter kernel as the Windows build compiles it (MinGW-w64, plain x86-64), run under Wine:
// its SSE2 path against its scalar path, and no AVX path (left out of Windows builds, where GCC
// does not realign the stack for 32-byte spills). Uses only the kernel's own files.

#include <gtest/gtest.h>

#include "engine/CascadeKernel.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using Path = CascadeKernel::Path;

// A peak of the gain (dB) at f (Hz) for 48 kHz, normalised.
CascadeKernel::Section peak (double f, double q, double db)
{
    const auto a = std::pow (10.0, db / 40.0), w = 2.0 * 3.141592653589793 * f / 48000.0;
    const auto alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), a0 = 1.0 + alpha / a;
    return { (1.0 + alpha * a) / a0, -2.0 * cw / a0, (1.0 - alpha * a) / a0, -2.0 * cw / a0, (1.0 - alpha / a) / a0 };
}

std::vector<std::vector<float>> noise (int channels, int samples, uint32_t seed)
{
    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) samples));
    for (auto& channel : audio)
        for (auto& v : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            v = (float) ((double) (seed >> 8) / (double) (1u << 24) - 0.5);
        }
    return audio;
}

std::vector<std::vector<float>> render (Path path, std::vector<std::vector<float>> audio, const std::vector<int>& blocks)
{
    CascadeKernel kernel;
    kernel.usePath (path);
    kernel.prepare ((int) audio.size());
    for (int k = 0; k < CascadeKernel::numStages; ++k)
        kernel.setSection (k, peak (60.0 * std::pow (3.0, k), 0.7 + 0.5 * k, k % 2 == 0 ? 9.0 : -6.0));
    kernel.setOutputGain (0.9f);

    const auto length = (int) audio[0].size();
    for (int start = 0, b = 0; start < length; ++b)
    {
        const auto size = std::min (blocks[(size_t) b % blocks.size()], length - start);
        kernel.setBypassed (2, b % 3 == 1);
        kernel.setBypassed (5, b % 4 == 2);
        std::vector<float*> pointers;
        for (auto& channel : audio)
            pointers.push_back (channel.data() + start);
        kernel.process (pointers.data(), (int) pointers.size(), size);
        start += size;
    }
    return audio;
}

TEST (WineCascadeKernel, RunsTheSse2PathAndNoAvxPath)
{
    EXPECT_TRUE (CascadeKernel::isPathAvailable (Path::sse2));
    EXPECT_FALSE (CascadeKernel::isPathAvailable (Path::avx2));
    EXPECT_EQ (CascadeKernel::fastestAvailablePath(), Path::sse2);
    EXPECT_EQ (CascadeKernel().getPath(), Path::sse2);
}

// The SSE2 path does the scalar path's operations in the same order: the same output, bit for bit.
TEST (WineCascadeKernel, Sse2PathGivesTheScalarPathsOutputForAnyChannelCountAndBlockSize)
{
    const std::vector<int> blocks { 1, 8192, 2, 0, 3, 511, 64, 5, 4096 };

    for (int channels = 1; channels <= 9; ++channels)
    {
        auto input = noise (channels, 20000, (uint32_t) channels);
        input[0][100] = std::numeric_limits<float>::quiet_NaN(); // cleared at the end of its block
        const auto scalar = render (Path::scalar, input, blocks);
        const auto sse2 = render (Path::sse2, input, blocks);

        for (size_t ch = 0; ch < (size_t) channels; ++ch)
            for (size_t i = 0; i < scalar[ch].size(); ++i)
                if (! (std::isnan (scalar[ch][i]) && std::isnan (sse2[ch][i])))
                {
                    ASSERT_EQ (sse2[ch][i], scalar[ch][i]) << channels << " channels, channel " << ch << ", sample " << i;
                }

        // The NaN's block is the first 8192 samples; everything after it is finite again.
        for (size_t ch = 0; ch < (size_t) channels; ++ch)
            for (size_t i = 8193; i < sse2[ch].size(); ++i)
                ASSERT_TRUE (std::isfinite (sse2[ch][i])) << channels << " channels, channel " << ch << ", sample " << i;
    }
}
}
