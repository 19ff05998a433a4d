#pragma once

#include "engine/CascadeKernel.h"

// The SIMD implementations of CascadeKernel::process, each in a file of its own (what they share
// is in CascadeKernelSimdPairs.h). They all take the kernel's sections, bypass flags and output
// gain as they are for the block, and the state of the channels they filter (one ChannelState per
// channel, updated in place).
//
// SSE2 is part of every x86-64 processor, so it is compiled wherever the compiler targets one.
// The AVX2/FMA path is compiled with per-function target attributes (the rest of the binary stays
// plain x86-64) and chosen at run time. It is left out of Windows builds: MinGW-w64 GCC does not
// realign the stack for 32-byte AVX spills on Win64 (GCC bug 54412), which crashes such code.
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
#define SONAVEX_CASCADE_SSE2 1
#else
#define SONAVEX_CASCADE_SSE2 0
#endif

#if SONAVEX_CASCADE_SSE2 && ! defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define SONAVEX_CASCADE_AVX2 1
#else
#define SONAVEX_CASCADE_AVX2 0
#endif

namespace CascadeKernelPaths
{
    struct Block
    {
        const CascadeKernel::Section* sections; // numStages
        const bool* bypassed;                   // numStages
        float outputGain;

        bool anyBypassed() const noexcept
        {
            for (int k = 0; k < CascadeKernel::numStages; ++k)
                if (bypassed[k])
                    return true;

            return false;
        }
    };

#if SONAVEX_CASCADE_SSE2
    /** Channels in pairs, the two of a pair in the lanes of one register; an odd last channel alone. */
    void processSse2 (const Block&, CascadeKernel::ChannelState* states, float* const* channels,
                      int numChannels, int numSamples) noexcept;
#endif

#if SONAVEX_CASCADE_AVX2
    bool avx2Supported() noexcept;

    /** Needs avx2Supported(). */
    void processAvx2 (const Block&, CascadeKernel::ChannelState* states, float* const* channels,
                      int numChannels, int numSamples) noexcept;
#endif
}
