#pragma once

// What the SIMD paths of CascadeKernel share: the channels run in pairs, the two of a pair in the
// lanes of a register (an odd last channel alone, in both lanes), through a pipeline that skews
// the stages by a sample each. The first steps of a block fill the pipeline, the last ones drain
// it, and the steps between move one sample of each channel in and one out. A path file brings
// its coefficient layout and its pipeline, which provide:
//
//   Coefficients (const Block&)            the block's sections, bypass flags and gain, laid out once;
//                                          a member `__m128d gain` (the output gain in both lanes)
//   Pipeline (const ChannelState& a, b)    the pair's state loaded into the lanes
//   Pipeline::lag                          steps from a sample's input to its output
//   step<anyBypassed> (c, input)           one step: a sample pair in, the one `lag` steps older out
//   Pipeline::State                        its base: the stages' state (s1 and s2)
//   keepIdleStages (before, t, n)          in a fill or drain step t of a block of n samples, gives
//                                          every stage without a sample in it its State from
//                                          before the step
//   storeState (ChannelState& a, b)        the lanes' state back into the channels'
//
// Included only by the path files, each after defining SONAVEX_CASCADE_TARGET as the target
// attribute its code is compiled with (nothing for SSE2, which every x86-64 processor has; AVX2
// and FMA in the AVX2 file, never -march). Everything here has internal linkage, so each path file
// compiles its own copy for its own target: the linker can never pick a copy with AVX
// instructions for the plain x86-64 path.

#include "engine/CascadeKernelPaths.h"

#if ! defined(SONAVEX_CASCADE_TARGET)
#error "define SONAVEX_CASCADE_TARGET before including CascadeKernelSimdPairs.h"
#endif

#include <emmintrin.h>

#include <algorithm>

namespace
{
    using CascadeKernelPaths::Block;
    using ChannelState = CascadeKernel::ChannelState;

    /** A sample of channel a in lane 0 and of channel b in lane 1. */
    SONAVEX_CASCADE_TARGET inline __m128d loadPair (const float* a, const float* b) noexcept
    {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)));
    }

    /** Lane 0 times the gain to a, lane 1 to b. */
    SONAVEX_CASCADE_TARGET inline void storePair (__m128d y, __m128d gain, float* a, float* b) noexcept
    {
        const auto out = _mm_cvtpd_ps (_mm_mul_pd (y, gain));
        _mm_store_ss (b, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (a, out); // last, so a single channel (b == a) keeps lane 0
    }

    // A fill or drain step t of a block of n samples: only the stages with a sample in it
    // (stage k runs sample t - k, 0 <= t - k < n) keep what they computed.
    template <bool anyBypassed, typename Pipeline, typename Coefficients>
    SONAVEX_CASCADE_TARGET inline void partialStep (Pipeline& p, const Coefficients& c, int t, int n,
                                                    float* a, float* b) noexcept
    {
        const typename Pipeline::State before = p;
        const auto out = p.template step<anyBypassed> (c, t < n ? loadPair (a + t, b + t) : _mm_setzero_pd());
        p.keepIdleStages (before, t, n);

        const auto done = t - Pipeline::lag;
        if (done >= 0 && done < n)
            storePair (out, c.gain, a + done, b + done);
    }

    // Channel a runs with state sa, channel b with sb. For a single channel b == a, and sb is a
    // copy of sa that is thrown away: both lanes run the same samples from the same state.
    template <bool anyBypassed, typename Pipeline, typename Coefficients>
    SONAVEX_CASCADE_TARGET void processPair (const Coefficients& c, ChannelState& sa, ChannelState& sb,
                                             float* a, float* b, int numSamples) noexcept
    {
        constexpr int lag = Pipeline::lag;
        Pipeline p (sa, sb);

        // Step t takes sample t in and gives sample t - lag out; a block shorter than lag has no
        // steady steps. (Fill and drain written with constant lengths make GCC 12 schedule the
        // AVX2 steady loop 2% slower, although with fewer instructions at the block's edges.)
        const auto steps = numSamples + lag;
        int t = 0;

        for (; t < std::min (lag, steps); ++t)
            partialStep<anyBypassed> (p, c, t, numSamples, a, b);

        for (; t < numSamples; ++t)
            storePair (p.template step<anyBypassed> (c, loadPair (a + t, b + t)), c.gain, a + t - lag, b + t - lag);

        for (; t < steps; ++t)
            partialStep<anyBypassed> (p, c, t, numSamples, a, b);

        p.storeState (sa, sb);
    }

    template <bool anyBypassed, typename Pipeline, typename Coefficients>
    SONAVEX_CASCADE_TARGET void processChannels (const Coefficients& c, ChannelState* states, float* const* channels,
                                                 int numChannels, int numSamples) noexcept
    {
        int ch = 0;

        for (; ch + 1 < numChannels; ch += 2)
            processPair<anyBypassed, Pipeline> (c, states[ch], states[ch + 1], channels[ch], channels[ch + 1], numSamples);

        if (ch < numChannels)
        {
            auto copy = states[ch];
            processPair<anyBypassed, Pipeline> (c, states[ch], copy, channels[ch], channels[ch], numSamples);
        }
    }

    /** A path's process: the block's coefficients laid out once, then every channel. A block
        without a bypassed stage skips the bypass blend. */
    template <typename Pipeline, typename Coefficients>
    SONAVEX_CASCADE_TARGET void processInPairs (const Block& block, ChannelState* states, float* const* channels,
                                                int numChannels, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        const Coefficients c (block);

        if (block.anyBypassed())
            processChannels<true, Pipeline> (c, states, channels, numChannels, numSamples);
        else
            processChannels<false, Pipeline> (c, states, channels, numChannels, numSamples);
    }
}
