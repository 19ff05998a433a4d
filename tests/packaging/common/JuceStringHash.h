#pragma once

#include <cstdint>
#include <string>

// juce::String::hashCode() of an ASCII identifier: h = 31 * h + c over its characters, in 32-bit
// arithmetic. The VST3 wrapper derives parameter and unit IDs from it.
inline std::uint32_t juceStringHash (const std::string& text) noexcept
{
    std::uint32_t hash = 0;

    for (const auto c : text)
        hash = 31u * hash + (std::uint32_t) (unsigned char) c;

    return hash;
}

/** The ID the VST3 wrapper gives a parameter or a group: the hash with bit 31 cleared. */
inline std::uint32_t vst3IdFor (const std::string& stringId) noexcept
{
    return juceStringHash (stringId) & 0x7fffffffu;
}
