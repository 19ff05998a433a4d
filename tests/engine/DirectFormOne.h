/*
 * Works sample by sample through the stages of each channel and writes the result back in place as
 * float. Call prepare first, with at least as many channels as process will get, because it
 * creates and zeroes the history that process indexes by channel.
 */
#pragma once

#include <array>
#include <vector>

#include "engine/CascadeKernel.h"

// A reference the cascade kernel is measured against: the textbook double-precision loop (direct
// form I) over the kernel's own sections, bypass flags and output gain.
class DirectFormOne
{
public:
    static constexpr int numStages = CascadeKernel::numStages;

    void prepare (int numChannels) { history.assign ((size_t) numChannels, {}); }
    void setSection (int stage, const CascadeKernel::Section& s) { sections[(size_t) stage] = s; }
    void setBypassed (int stage, bool shouldBeBypassed) { bypassed[(size_t) stage] = shouldBeBypassed; }
    void setOutputGain (float linear) { gain = linear; }

    void process (float* const* channels, int numChannels, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int n = 0; n < numSamples; ++n)
            {
                double x = channels[ch][n];

                for (size_t k = 0; k < (size_t) numStages; ++k)
                {
                    const auto& c = sections[k];
                    auto& h = history[(size_t) ch][k];
                    const auto y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2;
                    // The braces build a complete new History from the old values before it is
                    // assigned, so h.x1 and h.y1 still shift correctly into the second places.
                    // This runs for bypassed stages too: their output is dropped, but their memory
                    // keeps following the input.
                    h = { x, h.x1, y, h.y1 };
                    if (! bypassed[k])
                        x = y;
                }

                channels[ch][n] = (float) (x * (double) gain);
            }
        }
    }

private:
    struct History
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    std::array<CascadeKernel::Section, numStages> sections {};
    std::array<bool, numStages> bypassed {};
    std::vector<std::array<History, numStages>> history;
    float gain = 1.0f;
};
