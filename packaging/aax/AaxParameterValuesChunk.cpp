/*
 * Turns a list of hashed parameter values into bytes and back. Reading parses into a local vector
 * and hands it over only once the last entry has passed, so a failure halfway changes nothing.
 */
#include "packaging/aax/AaxParameterValuesChunk.h"

#include <cmath>

juce::MemoryBlock AaxParameterValuesChunk::write (const std::vector<Value>& values)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) version);
    out.writeInt ((int) values.size());

    for (const auto& value : values)
    {
        out.writeInt ((int) value.identifierHash);
        out.writeFloat (value.normalisedValue);
    }

    // The stream grows the block in larger steps; flushing trims it to the bytes written.
    out.flush();
    return block;
}

bool AaxParameterValuesChunk::read (const void* data, size_t size, std::vector<Value>& values)
{
    if (data == nullptr || size < headerSize)
        return false;

    auto* bytes = static_cast<const char*> (data);
    const auto storedVersion = (uint32_t) juce::ByteOrder::littleEndianInt (bytes);
    const auto count = (uint32_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    // Checking the count against the real size also bounds the reserve below. Three values take 8
    // + 3 * 8 = 32 bytes: 33 bytes fail on the remainder, 40 on the quotient.
    if (storedVersion != version || (size - headerSize) / valueSize != count || (size - headerSize) % valueSize != 0)
        return false;

    std::vector<Value> parsed;
    parsed.reserve (count);

    for (uint32_t i = 0; i < count; ++i)
    {
        auto* entry = bytes + headerSize + i * valueSize;
        const auto hash = (uint32_t) juce::ByteOrder::littleEndianInt (entry);
        const auto rawValue = (uint32_t) juce::ByteOrder::littleEndianInt (entry + 4);

        float value;
        static_assert (sizeof (value) == sizeof (rawValue));
        std::memcpy (&value, &rawValue, sizeof (value));

        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            return false;

        parsed.push_back ({ hash, value });
    }

    values = std::move (parsed);
    return true;
}
