#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// The chunk of all parameter values that an AAX host stores beside the plug-in's own state.
// Layout, little-endian: version (1), count, then per parameter its identifier hash and its
// normalised value as a 32-bit float.
class AaxParameterValuesChunk
{
public:
    struct Value
    {
        uint32_t identifierHash;
        float normalisedValue;
    };

    static juce::MemoryBlock write (const std::vector<Value>& values);

    /** Reads a whole chunk; false, with `values` untouched, for anything that is not one
        (wrong size, wrong version, a value outside 0..1 or not a number). */
    static bool read (const void* data, size_t size, std::vector<Value>& values);

    static constexpr uint32_t version = 1;
    static constexpr size_t headerSize = 8;
    static constexpr size_t valueSize = 8;
};
