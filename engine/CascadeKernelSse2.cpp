#include "engine/CascadeKernelPaths.h"

#if SONAVEX_CASCADE_SSE2

#include <emmintrin.h>

// Two channels in the two lanes of one register, all six stages per sample. The coefficients are
// broadcast once per block into structure-of-arrays order; the state lives in registers for the
// whole block and is stored once at its end. The operations are those of the scalar path in the
// same order (no fused multiply-add in plain x86-64), so both give the same results.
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

    // Lane 0 runs channel a with state sa, lane 1 channel b with state sb. For a single channel
    // both lanes run the same channel (b == a) with identical state, and lane 1's copy of the
    // state is thrown away.
    template <bool anyBypassed>
    void processPair (const Sse2Coefficients& c, CascadeKernel::ChannelState& sa,
                      CascadeKernel::ChannelState& sb, float* a, float* b, int numSamples) noexcept
    {
        __m128d s1[numStages], s2[numStages];

       #pragma GCC unroll 6
        for (int k = 0; k < numStages; ++k)
        {
            s1[k] = _mm_set_pd (sb.s1[(size_t) k], sa.s1[(size_t) k]);
            s2[k] = _mm_set_pd (sb.s2[(size_t) k], sa.s2[(size_t) k]);
        }

        for (int n = 0; n < numSamples; ++n)
        {
            auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a + n), _mm_load_ss (b + n)));

           #pragma GCC unroll 6
            for (int k = 0; k < numStages; ++k)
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

            const auto out = _mm_cvtpd_ps (_mm_mul_pd (x, c.gain));
            _mm_store_ss (b + n, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
            _mm_store_ss (a + n, out); // last, so a single channel (b == a) keeps lane 0
        }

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
