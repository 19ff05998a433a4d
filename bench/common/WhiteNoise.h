#pragma once

#include <cstdint>
#include <vector>

// The benchmark's input: seeded uniform white noise at -12 dBFS peak, its own on each channel,
// the same for every plug-in. The runner reads it in a loop.
class WhiteNoise
{
public:
    WhiteNoise (int numChannels, int numSamples)
        : channels ((size_t) numChannels, std::vector<float> ((size_t) numSamples))
    {
        std::uint64_t state = 0x9e3779b97f4a7c15ull;

        for (auto& channel : channels)
        {
            for (auto& sample : channel)
            {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                sample = (float) ((double) (state >> 11) / 9007199254740992.0 * 0.5 - 0.25);
            }
        }
    }

    int getNumSamples() const noexcept { return (int) channels.front().size(); }
    const float* getChannel (int channel) const noexcept { return channels[(size_t) channel].data(); }

private:
    std::vector<std::vector<float>> channels;
};
