/*
 * Runs each channel through a fixed chain of second-order sections and then applies the output
 * gain, in place. prepare() sizes the per-channel filter memory and is the call that allocates, so
 * it must come before process(), which handles no more channels than were prepared. process()
 * hands the block to the SIMD or scalar loop chosen by path, and these share the same sections,
 * bypass flags and state. Afterwards it cleans up the state for the next block.
 */
#include "engine/CascadeKernel.h"

#include "engine/CascadeKernelPaths.h"

#include <algorithm>
#include <cmath>

CascadeKernel::CascadeKernel()
    : path (fastestAvailablePath())
{
}

void CascadeKernel::prepare (int maxChannels)
{
    // Existing filter memory is dropped as well, and a negative count prepares no channels, which
    // makes process() do nothing.
    state.assign ((size_t) std::max (0, maxChannels), ChannelState {});
    preparedChannels = (int) state.size();
}

void CascadeKernel::reset() noexcept
{
    std::fill (state.begin(), state.end(), ChannelState {});
}

void CascadeKernel::setSection (int stage, const Section& section) noexcept
{
    // The stage's filter memory is kept, so a changed design carries on from the running signal.
    // An index out of range is ignored. There is no lock, so this must not overlap process().
    if (stage >= 0 && stage < numStages)
        sections[(size_t) stage] = section;
}

const CascadeKernel::Section& CascadeKernel::getSection (int stage) const noexcept
{
    // Out-of-range indices are clamped to have something to refer to: -1 gives the first section.
    return sections[(size_t) std::clamp (stage, 0, numStages - 1)];
}

void CascadeKernel::setBypassed (int stage, bool shouldBeBypassed) noexcept
{
    if (stage >= 0 && stage < numStages)
        bypassed[(size_t) stage] = shouldBeBypassed;
}

bool CascadeKernel::isBypassed (int stage) const noexcept
{
    return stage >= 0 && stage < numStages && bypassed[(size_t) stage];
}

void CascadeKernel::setOutputGain (float linearGain) noexcept { outputGain = linearGain; }

bool CascadeKernel::isPathAvailable (Path candidate) noexcept
{
    switch (candidate)
    {
        case Path::scalar: return true;
        case Path::sse2:   return SONAVEX_CASCADE_SSE2 != 0;
       #if SONAVEX_CASCADE_AVX2
        // Being compiled in is not enough for this path; it is also subject to a check at run
        // time.
        case Path::avx2:   return CascadeKernelPaths::avx2Supported();
       #else
        case Path::avx2:   return false;
       #endif
    }

    return false;
}

CascadeKernel::Path CascadeKernel::fastestAvailablePath() noexcept
{
    // Worked out on the first call only, then reused by every kernel.
    static const auto fastest = isPathAvailable (Path::avx2) ? Path::avx2
                              : isPathAvailable (Path::sse2) ? Path::sse2
                                                             : Path::scalar;
    return fastest;
}

void CascadeKernel::usePath (Path newPath) noexcept
{
    // An unavailable path falls back to the fastest one, not to scalar.
    path = isPathAvailable (newPath) ? newPath : fastestAvailablePath();
}

void CascadeKernel::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // After prepare (2), a call with four channels filters the first two and leaves the others
    // untouched.
    numChannels = std::min (numChannels, preparedChannels);

    if (numChannels <= 0 || numSamples <= 0 || channels == nullptr)
        return;

   #if SONAVEX_CASCADE_SSE2
    const CascadeKernelPaths::Block block { sections.data(), bypassed.data(), outputGain };
   #endif

   #if SONAVEX_CASCADE_AVX2
    // The else branches chain across the preprocessor blocks: exactly one path runs, and without
    // SIMD support only the scalar call remains.
    if (path == Path::avx2)
        CascadeKernelPaths::processAvx2 (block, state.data(), channels, numChannels, numSamples);
    else
   #endif
   #if SONAVEX_CASCADE_SSE2
    if (path == Path::sse2)
        CascadeKernelPaths::processSse2 (block, state.data(), channels, numChannels, numSamples);
    else
   #endif
        processScalar (channels, numChannels, numSamples);

    clearUnusableState (numChannels);
}

// Once a stage's state is infinite or NaN it would stay so for ever (NaN never decays), so it is
// cleared at the end of the block and the filter recovers as soon as its input is finite again.
// A value too small to matter is flushed as well: state decaying towards zero would otherwise
// reach the subnormal range, where the arithmetic is slow without flush-to-zero.
void CascadeKernel::clearUnusableState (int numChannels) noexcept
{
    constexpr auto negligible = 1.0e-200; // a float signal (>= 1e-45) is far above it

    const auto usable = [] (double v) { return std::isfinite (v); };
    const auto flushed = [] (double v) { return std::abs (v) < negligible ? 0.0 : v; };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& s = state[(size_t) ch];

        for (size_t k = 0; k < (size_t) numStages; ++k)
        {
            // One bad value clears both, since each feeds the other's next result.
            if (! (usable (s.s1[k]) && usable (s.s2[k])))
            {
                s.s1[k] = 0.0;
                s.s2[k] = 0.0;
            }
            else
            {
                s.s1[k] = flushed (s.s1[k]);
                s.s2[k] = flushed (s.s2[k]);
            }
        }
    }
}

void CascadeKernel::processScalar (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto gain = (double) outputGain;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& channelState = state[(size_t) ch];
        auto* samples = channels[ch];

        for (int n = 0; n < numSamples; ++n)
        {
            auto x = (double) samples[n];

            for (size_t k = 0; k < (size_t) numStages; ++k)
            {
                const auto& c = sections[k];
                auto& s1 = channelState.s1[k];
                auto& s2 = channelState.s2[k];

                const auto y = c.b0 * x + s1;
                // s1 needs the previous sample's s2, so it must be updated before s2 is
                // overwritten.
                s1 = c.b1 * x - c.a1 * y + s2;
                s2 = c.b2 * x - c.a2 * y;

                // A bypassed stage still filters and updates its state, only its output is
                // dropped, so it resumes with current memory when switched back in.
                if (! bypassed[k])
                    x = y;
            }

            // The chain runs in double precision and is rounded to float once, here.
            samples[n] = (float) (x * gain);
        }
    }
}
