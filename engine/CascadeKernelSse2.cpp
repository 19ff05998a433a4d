#include "engine/CascadeKernelPaths.h"

#if SONAVEX_CASCADE_SSE2

#include <emmintrin.h>

#include <algorithm>

// Two channels in the two lanes of one register, all six stages per sample, skewed so that the
// stages run side by side (see Skewed). The coefficients are broadcast once per block into
// structure-of-arrays order; the state lives in registers for the whole block (the compiler keeps
// a few of the s2 values on the stack, off the recurrences' critical path) and is stored once at
// its end. The operations are those of the scalar path in the same order (no fused multiply-add in
// plain x86-64), so both give the same results.
namespace
{
    constexpr int numStages = CascadeKernel::numStages;

    struct Sse2Coefficients
    {
        __m128d b0[numStages], b1[numStages], b2[numStages], a1[numStages], a2[numStages];
        __m128d bypass[numStages]; // all ones in a bypassed stage
        __m128d gain;
    };

    void broadcast (const CascadeKernelPaths::Block& block, Sse2Coefficients& c) noexcept
    {
        for (int k = 0; k < numStages; ++k)
        {
            const auto& s = block.sections[k];
            c.b0[k] = _mm_set1_pd (s.b0);
            c.b1[k] = _mm_set1_pd (s.b1);
            c.b2[k] = _mm_set1_pd (s.b2);
            c.a1[k] = _mm_set1_pd (s.a1);
            c.a2[k] = _mm_set1_pd (s.a2);
            c.bypass[k] = _mm_castsi128_pd (_mm_set1_epi32 (block.bypassed[k] ? -1 : 0));
        }

        c.gain = _mm_set1_pd ((double) block.outputGain);
    }

    inline __m128d loadPair (const float* a, const float* b) noexcept
    {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)));
    }

    inline void storePair (const Sse2Coefficients& c, __m128d y, float* a, float* b) noexcept
    {
        const auto out = _mm_cvtpd_ps (_mm_mul_pd (y, c.gain));
        _mm_store_ss (b, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (a, out); // last, so a single channel (b == a) keeps lane 0
    }

    // The stages run in groups of stagesPerGroup, skewed by one sample per group: in one step,
    // group g runs its stages on sample t - g, whose input group g - 1 produced in the step
    // before. A step is then only one group deep, and the groups' recurrences run side by side
    // instead of one sample's six stages waiting on each other. The first steps of a block fill
    // this pipeline and the last ones drain it; a group without a sample in such a step keeps
    // its state. The arithmetic per stage and sample is that of the plain cascade.
    template <int stagesPerGroup>
    struct Skewed
    {
        static constexpr int numGroups = numStages / stagesPerGroup;
        static_assert (numGroups * stagesPerGroup == numStages);

        __m128d s1[numStages], s2[numStages];
        __m128d pending[(size_t) numGroups]; // pending[g]: the input of group g >= 1 for the next step

        template <bool anyBypassed>
        inline __m128d step (const Sse2Coefficients& c, __m128d input) noexcept
        {
            __m128d last {};

            // Last group first, so that each group takes its input before the one ahead overwrites it.
           #pragma GCC unroll 6
            for (int g = numGroups - 1; g >= 0; --g)
            {
                auto x = g == 0 ? input : pending[g];

               #pragma GCC unroll 6
                for (int k = g * stagesPerGroup; k < (g + 1) * stagesPerGroup; ++k)
                {
                    const auto y = _mm_add_pd (_mm_mul_pd (c.b0[k], x), s1[k]);
                    s1[k] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (c.b1[k], x), _mm_mul_pd (c.a1[k], y)), s2[k]);
                    s2[k] = _mm_sub_pd (_mm_mul_pd (c.b2[k], x), _mm_mul_pd (c.a2[k], y));

                    // A bitmask blend, not a multiply by 0 or 1: 0 * inf would make a NaN.
                    if constexpr (anyBypassed)
                        x = _mm_or_pd (_mm_and_pd (c.bypass[k], x), _mm_andnot_pd (c.bypass[k], y));
                    else
                        x = y;
                }

                if (g == numGroups - 1)
                    last = x;
                else
                    pending[g + 1] = x;
            }

            return last;
        }

        // A fill or drain step t of a block of n samples: only the groups with a sample in it
        // (0 <= t - g < n) keep what they computed.
        template <bool anyBypassed>
        inline void partialStep (const Sse2Coefficients& c, int t, int n, float* a, float* b) noexcept
        {
            __m128d kept1[numStages], kept2[numStages];
           #pragma GCC unroll 6
            for (int k = 0; k < numStages; ++k)
            {
                kept1[k] = s1[k];
                kept2[k] = s2[k];
            }

            const auto out = step<anyBypassed> (c, t < n ? loadPair (a + t, b + t) : _mm_setzero_pd());

           #pragma GCC unroll 6
            for (int g = 0; g < numGroups; ++g)
                if (t - g < 0 || t - g >= n)
                   #pragma GCC unroll 6
                    for (int k = g * stagesPerGroup; k < (g + 1) * stagesPerGroup; ++k)
                    {
                        s1[k] = kept1[k];
                        s2[k] = kept2[k];
                    }

            const auto done = t - (numGroups - 1);
            if (done >= 0 && done < n)
                storePair (c, out, a + done, b + done);
        }
    };

    // Lane 0 runs channel a with state sa, lane 1 channel b with state sb. For a single channel
    // both lanes run the same channel (b == a) with identical state, and lane 1's copy of the
    // state is thrown away. One stage a group measured fastest for stereo on a Zen 3 core: 3.7 ns
    // per sample and channel at block 512, against 5.0 for the plain cascade (six a group).
    template <bool anyBypassed, int stagesPerGroup = 1>
    void processPair (const Sse2Coefficients& c, CascadeKernel::ChannelState& sa,
                      CascadeKernel::ChannelState& sb, float* a, float* b, int numSamples) noexcept
    {
        using Pipeline = Skewed<stagesPerGroup>;
        constexpr int lag = Pipeline::numGroups - 1;
        Pipeline p;

       #pragma GCC unroll 6
        for (int k = 0; k < numStages; ++k)
        {
            p.s1[k] = _mm_set_pd (sb.s1[(size_t) k], sa.s1[(size_t) k]);
            p.s2[k] = _mm_set_pd (sb.s2[(size_t) k], sa.s2[(size_t) k]);
        }

        const auto steps = numSamples + lag;
        int t = 0;

        for (; t < std::min (lag, steps); ++t)
            p.template partialStep<anyBypassed> (c, t, numSamples, a, b);

        for (; t < numSamples; ++t)
            storePair (c, p.template step<anyBypassed> (c, loadPair (a + t, b + t)), a + t - lag, b + t - lag);

        for (; t < steps; ++t)
            p.template partialStep<anyBypassed> (c, t, numSamples, a, b);

       #pragma GCC unroll 6
        for (int k = 0; k < numStages; ++k)
        {
            _mm_storel_pd (&sa.s1[(size_t) k], p.s1[k]);
            _mm_storel_pd (&sa.s2[(size_t) k], p.s2[k]);
            _mm_storeh_pd (&sb.s1[(size_t) k], p.s1[k]);
            _mm_storeh_pd (&sb.s2[(size_t) k], p.s2[k]);
        }
    }

    template <bool anyBypassed>
    void processAll (const Sse2Coefficients& c, CascadeKernel::ChannelState* states, float* const* channels,
                     int numChannels, int numSamples) noexcept
    {
        int ch = 0;

        for (; ch + 1 < numChannels; ch += 2)
            processPair<anyBypassed> (c, states[ch], states[ch + 1], channels[ch], channels[ch + 1], numSamples);

        if (ch < numChannels)
        {
            auto copy = states[ch];
            processPair<anyBypassed> (c, states[ch], copy, channels[ch], channels[ch], numSamples);
        }
    }
}

void CascadeKernelPaths::processSse2 (const Block& block, CascadeKernel::ChannelState* states,
                                      float* const* channels, int numChannels, int numSamples) noexcept
{
    Sse2Coefficients c;
    broadcast (block, c);

    bool anyBypassed = false;
    for (int k = 0; k < numStages; ++k)
        anyBypassed = anyBypassed || block.bypassed[k];

    if (anyBypassed)
        processAll<true> (c, states, channels, numChannels, numSamples);
    else
        processAll<false> (c, states, channels, numChannels, numSamples);
}

#endif
