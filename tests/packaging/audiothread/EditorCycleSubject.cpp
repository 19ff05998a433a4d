#include "EditorCycleSubject.h"

#include <cmath>

juce::String EditorCycleSubject::getParameterID (int index)
{
    static const char* const prefixes[] { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" };
    static const char* const suffixes[] { "type", "frequency", "quality", "gain", "active" };

    if (index <= 0 || index >= numParameters)
        return "output";

    return juce::String (prefixes[(index - 1) / 5]) + "-" + suffixes[(index - 1) % 5];
}

int EditorCycleSubject::getAutomation (long block, Changes& changes) noexcept
{
    int count = 0;

    for (int band = 0; band < 6; ++band)
    {
        // A slow sweep of each band around its own part of the range.
        const auto phase = (double) block * 0.01 + band;
        changes[(size_t) count++] = { 1 + band * 5 + 1, (float) (0.05 + 0.15 * band + 0.04 * std::sin (phase)) };
    }

    // One of the other parameters, in turn, between two values (a type switch every few blocks).
    static constexpr int others[] { 0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 30 };
    const auto other = others[(size_t) (block % (long) std::size (others))];
    const auto round = block / (long) std::size (others);
    changes[(size_t) count++] = { other, round % 2 == 0 ? 0.75f : 0.25f };
    return count;
}
