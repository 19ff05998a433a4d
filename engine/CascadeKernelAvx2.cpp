#include "engine/CascadeKernelPaths.h"

#if SONAVEX_CASCADE_AVX2

#include <immintrin.h>

// The AVX2/FMA path: a channel pair with the cascade skewed across the halves of a 256-bit
// register. The lower half runs stages 0-2 of sample n for both channels, the upper half stages
// 3-5 of sample n-1, whose input is what the lower half's stage 2 gave one step before. One step
// is then three stages deep instead of six, and the two halves' recurrences run side by side:
// stereo gets the whole register. The first step of a block only fills the pipeline (the upper
// half's state is kept as it was) and one step after the last sample drains it (the lower half's
// state is kept), so the output is that of the unskewed cascade, sample for sample.
//
// Only the functions marked with the target attribute use AVX2 and FMA; they run only where
// avx2Supported() says so. (Four channels per register without the skew would give the same
// throughput per channel; the skewed pair serves every channel count, stereo included.)
namespace
{
    constexpr int numStages = CascadeKernel::numStages;
    constexpr int numSlots = numStages / 2;

    struct Avx2Coefficients
    {
        // slot j: lanes 0-1 stage j, lanes 2-3 stage j + 3
        __m256d b0[numSlots], b1[numSlots], b2[numSlots], a1[numSlots], a2[numSlots];
        __m256d bypass[numSlots]; // all ones in a bypassed stage's lanes
        __m128d gain;
    };

    __attribute__ ((target ("avx2,fma"))) inline __m256d pairOfStages (double lower, double upper) noexcept
    {
        return _mm256_set_pd (upper, upper, lower, lower);
    }

    __attribute__ ((target ("avx2,fma"))) void broadcast (const CascadeKernelPaths::Block& block, Avx2Coefficients& c) noexcept
    {
        for (int j = 0; j < numSlots; ++j)
        {
            const auto& lo = block.sections[j];
            const auto& hi = block.sections[j + numSlots];
            c.b0[j] = pairOfStages (lo.b0, hi.b0);
            c.b1[j] = pairOfStages (lo.b1, hi.b1);
            c.b2[j] = pairOfStages (lo.b2, hi.b2);
            c.a1[j] = pairOfStages (lo.a1, hi.a1);
            c.a2[j] = pairOfStages (lo.a2, hi.a2);
            const auto lm = block.bypassed[j] ? -1LL : 0LL, hm = block.bypassed[j + numSlots] ? -1LL : 0LL;
            c.bypass[j] = _mm256_castsi256_pd (_mm256_set_epi64x (hm, hm, lm, lm));
        }

        c.gain = _mm_set1_pd ((double) block.outputGain);
    }

    template <bool anyBypassed>
    __attribute__ ((target ("avx2,fma"))) inline __m256d runSlots (const Avx2Coefficients& c, __m256d* s1, __m256d* s2,
                                                                   __m256d x) noexcept
    {
       #pragma GCC unroll 3
        for (int j = 0; j < numSlots; ++j)
        {
            const auto y = _mm256_fmadd_pd (c.b0[j], x, s1[j]);
            s1[j] = _mm256_fnmadd_pd (c.a1[j], y, _mm256_fmadd_pd (c.b1[j], x, s2[j]));
            s2[j] = _mm256_fnmadd_pd (c.a2[j], y, _mm256_mul_pd (c.b2[j], x));

            // A bitmask blend, not a multiply by 0 or 1: 0 * inf would make a NaN.
            if constexpr (anyBypassed)
                x = _mm256_blendv_pd (y, x, c.bypass[j]);
            else
                x = y;
        }

        return x;
    }

    __attribute__ ((target ("avx2,fma"))) inline __m128d loadPair (const float* a, const float* b) noexcept
    {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)));
    }

    __attribute__ ((target ("avx2,fma"))) inline void storePair (const Avx2Coefficients& c, __m128d y, float* a, float* b) noexcept
    {
        const auto out = _mm_cvtpd_ps (_mm_mul_pd (y, c.gain));
        _mm_store_ss (b, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (a, out); // last, so a single channel (b == a) keeps lane 0
    }

    // Lanes 0 and 2 run channel a with state sa, lanes 1 and 3 channel b with state sb; for a
    // single channel b == a and sb is a copy of sa that is thrown away.
    template <bool anyBypassed>
    __attribute__ ((target ("avx2,fma"))) void processPair (const Avx2Coefficients& c, CascadeKernel::ChannelState& sa,
                                                            CascadeKernel::ChannelState& sb, float* a, float* b,
                                                            int numSamples) noexcept
    {
        __m256d s1[numSlots], s2[numSlots], kept1[numSlots], kept2[numSlots];

       #pragma GCC unroll 3
        for (int j = 0; j < numSlots; ++j)
        {
            const auto lo = (size_t) j, hi = (size_t) (j + numSlots);
            s1[j] = _mm256_set_pd (sb.s1[hi], sa.s1[hi], sb.s1[lo], sa.s1[lo]);
            s2[j] = _mm256_set_pd (sb.s2[hi], sa.s2[hi], sb.s2[lo], sa.s2[lo]);
            kept1[j] = s1[j];
            kept2[j] = s2[j];
        }

        // Fill: sample 0 through stages 0-2; the upper half has no sample yet.
        auto x = runSlots<anyBypassed> (c, s1, s2, _mm256_insertf128_pd (_mm256_setzero_pd(), loadPair (a, b), 0));
        for (int j = 0; j < numSlots; ++j)
        {
            s1[j] = _mm256_blend_pd (s1[j], kept1[j], 0b1100);
            s2[j] = _mm256_blend_pd (s2[j], kept2[j], 0b1100);
        }

        for (int n = 1; n < numSamples; ++n)
        {
            x = runSlots<anyBypassed> (c, s1, s2, _mm256_set_m128d (_mm256_castpd256_pd128 (x), loadPair (a + n, b + n)));
            storePair (c, _mm256_extractf128_pd (x, 1), a + n - 1, b + n - 1);
        }

        // Drain: the last sample through stages 3-5; the lower half has no sample left.
       #pragma GCC unroll 3
        for (int j = 0; j < numSlots; ++j)
        {
            kept1[j] = s1[j];
            kept2[j] = s2[j];
        }

        x = runSlots<anyBypassed> (c, s1, s2, _mm256_set_m128d (_mm256_castpd256_pd128 (x), _mm_setzero_pd()));
        storePair (c, _mm256_extractf128_pd (x, 1), a + numSamples - 1, b + numSamples - 1);

       #pragma GCC unroll 3
        for (int j = 0; j < numSlots; ++j)
        {
            s1[j] = _mm256_blend_pd (s1[j], kept1[j], 0b0011);
            s2[j] = _mm256_blend_pd (s2[j], kept2[j], 0b0011);

            alignas (32) double v1[4], v2[4];
            _mm256_store_pd (v1, s1[j]);
            _mm256_store_pd (v2, s2[j]);
            const auto lo = (size_t) j, hi = (size_t) (j + numSlots);
            sa.s1[lo] = v1[0]; sb.s1[lo] = v1[1]; sa.s1[hi] = v1[2]; sb.s1[hi] = v1[3];
            sa.s2[lo] = v2[0]; sb.s2[lo] = v2[1]; sa.s2[hi] = v2[2]; sb.s2[hi] = v2[3];
        }
    }

    template <bool anyBypassed>
    __attribute__ ((target ("avx2,fma"))) void processAll (const Avx2Coefficients& c, CascadeKernel::ChannelState* states,
                                                           float* const* channels, int numChannels, int numSamples) noexcept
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

bool CascadeKernelPaths::avx2Supported() noexcept
{
    // libgcc reports AVX2 only where the operating system saves the 256-bit registers too.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

__attribute__ ((target ("avx2,fma")))
void CascadeKernelPaths::processAvx2 (const Block& block, CascadeKernel::ChannelState* states,
                                      float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    Avx2Coefficients c;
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
