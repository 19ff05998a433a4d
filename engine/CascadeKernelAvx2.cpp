#include "engine/CascadeKernelPaths.h"

#if SONAVEX_CASCADE_AVX2

#include <immintrin.h>

#define SONAVEX_CASCADE_TARGET __attribute__ ((target ("avx2,fma")))
#include "engine/CascadeKernelSimdPairs.h"

// The AVX2/FMA path: a channel pair in a 256-bit register, stages j and j + 3 of the cascade in
// its lower and upper half, and every stage skewed by one sample from the one before it (see
// Avx2Pipeline), so that all six recurrences run side by side and stereo gets the whole register.
// The output is that of the plain cascade, sample for sample; fused multiply-adds round
// differently from the scalar path, far below the output's precision.
//
// Measured for stereo, block 512, on a Zen 3 core: 1.8 ns per sample and channel, against 2.7
// for the halves skewed by one sample only (three stages a step) and 3.7 for the SSE2 path.
// (Four channels per register without the skew would do the same operations per channel, so it
// was not built; the skewed pair serves every channel count, stereo included.)
//
// Every function here that touches a vector, this file's copy of the shared pair code included,
// carries SONAVEX_CASCADE_TARGET; they run only where avx2Supported() says so.
namespace
{
    constexpr int numStages = CascadeKernel::numStages;
    constexpr int numSlots = numStages / 2;

    SONAVEX_CASCADE_TARGET inline __m256d pairOfStages (double lower, double upper) noexcept
    {
        return _mm256_set_pd (upper, upper, lower, lower);
    }

    // A slot's lanes 0-1 (stage j) filled with the lower mask, lanes 2-3 (stage j + 3) with the upper.
    SONAVEX_CASCADE_TARGET inline __m256d stageMask (long long lower, long long upper) noexcept
    {
        return _mm256_castsi256_pd (_mm256_set_epi64x (upper, upper, lower, lower));
    }

    struct Avx2Coefficients
    {
        SONAVEX_CASCADE_TARGET explicit Avx2Coefficients (const CascadeKernelPaths::Block& block) noexcept
        {
            for (int j = 0; j < numSlots; ++j)
            {
                const auto& lo = block.sections[j];
                const auto& hi = block.sections[j + numSlots];
                b0[j] = pairOfStages (lo.b0, hi.b0);
                b1[j] = pairOfStages (lo.b1, hi.b1);
                b2[j] = pairOfStages (lo.b2, hi.b2);
                a1[j] = pairOfStages (lo.a1, hi.a1);
                a2[j] = pairOfStages (lo.a2, hi.a2);
                bypass[j] = stageMask (block.bypassed[j] ? -1LL : 0LL, block.bypassed[j + numSlots] ? -1LL : 0LL);
            }

            gain = _mm_set1_pd ((double) block.outputGain);
        }

        // slot j: lanes 0-1 stage j, lanes 2-3 stage j + 3
        __m256d b0[numSlots], b1[numSlots], b2[numSlots], a1[numSlots], a2[numSlots];
        __m256d bypass[numSlots]; // all ones in a bypassed stage's lanes
        __m128d gain;
    };

    // Slot j's lower half runs stage j on sample t - j, its upper half stage j + 3 on sample
    // t - j - 3. Each slot takes what the slot before it gave in the step before (slot 0 the new
    // sample and what slot 2's lower half gave), so one step is a single stage deep.
    //
    // Lanes 0 and 2 run channel a, lanes 1 and 3 channel b.
    struct Avx2State
    {
        __m256d s1[numSlots], s2[numSlots];
    };

    struct Avx2Pipeline : Avx2State
    {
        using State = Avx2State;
        static constexpr int lag = numStages - 1;

        __m256d given[numSlots]; // what each slot gave in the last step

        SONAVEX_CASCADE_TARGET Avx2Pipeline (const ChannelState& sa, const ChannelState& sb) noexcept
        {
#pragma GCC unroll 3
            for (int j = 0; j < numSlots; ++j)
            {
                const auto lo = (size_t) j, hi = (size_t) (j + numSlots);
                s1[j] = _mm256_set_pd (sb.s1[hi], sa.s1[hi], sb.s1[lo], sa.s1[lo]);
                s2[j] = _mm256_set_pd (sb.s2[hi], sa.s2[hi], sb.s2[lo], sa.s2[lo]);
                given[j] = _mm256_setzero_pd();
            }
        }

        SONAVEX_CASCADE_TARGET void storeState (ChannelState& sa, ChannelState& sb) const noexcept
        {
#pragma GCC unroll 3
            for (int j = 0; j < numSlots; ++j)
            {
                alignas (32) double v1[4], v2[4];
                _mm256_store_pd (v1, s1[j]);
                _mm256_store_pd (v2, s2[j]);

                // lanes 0 and 1: stage j of channels a and b; lanes 2 and 3: stage j + 3
                for (size_t lane = 0; lane < 4; ++lane)
                {
                    auto& s = lane % 2 == 0 ? sa : sb;
                    const auto stage = (size_t) j + (lane < 2 ? 0 : numSlots);
                    s.s1[stage] = v1[lane];
                    s.s2[stage] = v2[lane];
                }
            }
        }

        template <bool anyBypassed>
        SONAVEX_CASCADE_TARGET inline __m128d step (const Avx2Coefficients& c, __m128d input) noexcept
        {
            const auto first = _mm256_set_m128d (_mm256_castpd256_pd128 (given[numSlots - 1]), input);

#pragma GCC unroll 3
            for (int j = numSlots - 1; j >= 0; --j)
            {
                const auto x = j == 0 ? first : given[j - 1];
                const auto y = _mm256_fmadd_pd (c.b0[j], x, s1[j]);
                s1[j] = _mm256_fnmadd_pd (c.a1[j], y, _mm256_fmadd_pd (c.b1[j], x, s2[j]));
                s2[j] = _mm256_fnmadd_pd (c.a2[j], y, _mm256_mul_pd (c.b2[j], x));

                // A bitmask blend, not a multiply by 0 or 1: 0 * inf would make a NaN.
                if constexpr (anyBypassed)
                    given[j] = _mm256_blendv_pd (y, x, c.bypass[j]);
                else
                    given[j] = y;
            }

            return _mm256_extractf128_pd (given[numSlots - 1], 1);
        }

        SONAVEX_CASCADE_TARGET inline void keepIdleStages (const State& before, int t, int n) noexcept
        {
            const auto idle = [t, n] (int stage)
            { return t - stage < 0 || t - stage >= n ? -1LL : 0LL; };

#pragma GCC unroll 3
            for (int j = 0; j < numSlots; ++j)
            {
                const auto keep = stageMask (idle (j), idle (j + numSlots));
                s1[j] = _mm256_blendv_pd (s1[j], before.s1[j], keep);
                s2[j] = _mm256_blendv_pd (s2[j], before.s2[j], keep);
            }
        }
    };
}

bool CascadeKernelPaths::avx2Supported() noexcept
{
    // libgcc reports AVX2 only where the operating system saves the 256-bit registers too.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

SONAVEX_CASCADE_TARGET void CascadeKernelPaths::processAvx2 (const Block& block, ChannelState* states, float* const* channels,
                                                             int numChannels, int numSamples) noexcept
{
    processInPairs<Avx2Pipeline, Avx2Coefficients> (block, states, channels, numChannels, numSamples);
}

#endif
