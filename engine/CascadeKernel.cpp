#include "engine/CascadeKernel.h"

#include <algorithm>

CascadeKernel::CascadeKernel()
    : path (fastestAvailablePath())
{
}

void CascadeKernel::prepare (int maxChannels)
{
    state.assign ((size_t) std::max (0, maxChannels), ChannelState {});
    preparedChannels = (int) state.size();
}

void CascadeKernel::reset() noexcept
{
    std::fill (state.begin(), state.end(), ChannelState {});
}

void CascadeKernel::setSection (int stage, const Section& section) noexcept
{
    if (stage >= 0 && stage < numStages)
        sections[(size_t) stage] = section;
}

const CascadeKernel::Section& CascadeKernel::getSection (int stage) const noexcept
{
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

CascadeKernel::Path CascadeKernel::fastestAvailablePath() noexcept { return Path::scalar; }

void CascadeKernel::usePath (Path) noexcept { path = Path::scalar; }

void CascadeKernel::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    processScalar (channels, std::min (numChannels, preparedChannels), numSamples);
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
                s1 = c.b1 * x - c.a1 * y + s2;
                s2 = c.b2 * x - c.a2 * y;

                if (! bypassed[k])
                    x = y;
            }

            samples[n] = (float) (x * gain);
        }
    }
}
