#include "engine/CascadeKernelPaths.h"

#if SONAVEX_CASCADE_SSE2

#define SONAVEX_CASCADE_TARGET // plain x86-64, of which SSE2 is part
#include "engine/CascadeKernelSimdPairs.h"

// Two channels in the two lanes of one register, all six stages per step, each stage skewed by one
// sample from the one before it (see Sse2Pipeline). The coefficients are broadcast once per block
// into structure-of-arrays order; the state lives in registers for the whole block (the compiler
// keeps a few of the s2 values on the stack, off the recurrences' critical path) and is stored once
// at its end. The operations are those of the scalar path in the same order (no fused multiply-add
// in plain x86-64), so both give the same results.
namespace
{
    constexpr int numStages = CascadeKernel::numStages;

    struct Sse2Coefficients
    {
        explicit Sse2Coefficients (const CascadeKernelPaths::Block& block) noexcept
        {
            for (int k = 0; k < numStages; ++k)
            {
                const auto& s = block.sections[k];
                b0[k] = _mm_set1_pd (s.b0);
                b1[k] = _mm_set1_pd (s.b1);
                b2[k] = _mm_set1_pd (s.b2);
                a1[k] = _mm_set1_pd (s.a1);
                a2[k] = _mm_set1_pd (s.a2);
                bypass[k] = _mm_castsi128_pd (_mm_set1_epi32 (block.bypassed[k] ? -1 : 0));
            }

            gain = _mm_set1_pd ((double) block.outputGain);
        }

        __m128d b0[numStages], b1[numStages], b2[numStages], a1[numStages], a2[numStages];
        __m128d bypass[numStages]; // all ones in a bypassed stage
        __m128d gain;
    };

    // In one step stage k runs sample t - k, whose input stage k - 1 produced in the step before.
    // A step is then one stage deep, and the six stages' recurrences run side by side instead of
    // one sample's six stages waiting on each other. The arithmetic per stage and sample is that
    // of the plain cascade. Skewing every stage measured fastest for stereo on a Zen 3 core: 3.7 ns
    // per sample and channel at block 512, against 5.0 for the plain cascade (all six stages on one
    // sample a step).
    //
    // Lane 0 runs channel a, lane 1 channel b.
    struct Sse2State
    {
        __m128d s1[numStages], s2[numStages];
    };

    struct Sse2Pipeline : Sse2State
    {
        using State = Sse2State;
        static constexpr int lag = numStages - 1;

        __m128d pending[numStages]; // pending[k]: the input of stage k >= 1 for the next step

        Sse2Pipeline (const ChannelState& sa, const ChannelState& sb) noexcept
        {
#pragma GCC unroll 6
            for (int k = 0; k < numStages; ++k)
            {
                s1[k] = _mm_set_pd (sb.s1[(size_t) k], sa.s1[(size_t) k]);
                s2[k] = _mm_set_pd (sb.s2[(size_t) k], sa.s2[(size_t) k]);
                pending[k] = _mm_setzero_pd();
            }
        }

        void storeState (ChannelState& sa, ChannelState& sb) const noexcept
        {
#pragma GCC unroll 6
            for (int k = 0; k < numStages; ++k)
            {
                _mm_storel_pd (&sa.s1[(size_t) k], s1[k]);
                _mm_storel_pd (&sa.s2[(size_t) k], s2[k]);
                _mm_storeh_pd (&sb.s1[(size_t) k], s1[k]);
                _mm_storeh_pd (&sb.s2[(size_t) k], s2[k]);
            }
        }

        template <bool anyBypassed>
        inline __m128d step (const Sse2Coefficients& c, __m128d input) noexcept
        {
            __m128d last {};

            // Last stage first, so that each stage takes its input before the one ahead overwrites it.
#pragma GCC unroll 6
            for (int k = numStages - 1; k >= 0; --k)
            {
                const auto x = k == 0 ? input : pending[k];
                const auto y = _mm_add_pd (_mm_mul_pd (c.b0[k], x), s1[k]);
                s1[k] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (c.b1[k], x), _mm_mul_pd (c.a1[k], y)), s2[k]);
                s2[k] = _mm_sub_pd (_mm_mul_pd (c.b2[k], x), _mm_mul_pd (c.a2[k], y));

                // A bitmask blend, not a multiply by 0 or 1: 0 * inf would make a NaN.
                auto out = y;
                if constexpr (anyBypassed)
                    out = _mm_or_pd (_mm_and_pd (c.bypass[k], x), _mm_andnot_pd (c.bypass[k], y));

                if (k == numStages - 1)
                    last = out;
                else
                    pending[k + 1] = out;
            }

            return last;
        }

        inline void keepIdleStages (const State& before, int t, int n) noexcept
        {
#pragma GCC unroll 6
            for (int k = 0; k < numStages; ++k)
                if (t - k < 0 || t - k >= n)
                {
                    s1[k] = before.s1[k];
                    s2[k] = before.s2[k];
                }
        }
    };
}

SONAVEX_CASCADE_TARGET void CascadeKernelPaths::processSse2 (const Block& block, ChannelState* states, float* const* channels,
                                                             int numChannels, int numSamples) noexcept
{
    processInPairs<Sse2Pipeline, Sse2Coefficients> (block, states, channels, numChannels, numSamples);
}

#endif
