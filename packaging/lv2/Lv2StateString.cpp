#include "packaging/lv2/Lv2StateString.h"

#include <algorithm>
#include <cstring>

namespace
{
    // JUCE's base64 alphabet (juce::MemoryBlock::toBase64Encoding), in the order of its values.
    constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    constexpr size_t maximumCountDigits = 10;

    bool isInAlphabet (char c) noexcept
    {
        return c != 0 && std::strchr (alphabet, c) != nullptr;
    }
}

juce::String Lv2StateString::encode (const juce::MemoryBlock& state)
{
    return state.toBase64Encoding();
}

std::optional<juce::MemoryBlock> Lv2StateString::decode (const char* text, size_t size)
{
    if (text == nullptr)
        return std::nullopt;

    // The text ends at the first null or at its size.
    const auto length = (size_t) (std::find (text, text + size, '\0') - text);
    const auto dot = (size_t) (std::find (text, text + length, '.') - text);

    if (dot == 0 || dot >= length || dot > maximumCountDigits)
        return std::nullopt;

    juce::uint64 count = 0;

    for (size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;

        count = count * 10 + (juce::uint64) (text[i] - '0');
    }

    const auto numCharacters = length - dot - 1;

    for (size_t i = dot + 1; i < length; ++i)
        if (! isInAlphabet (text[i]))
            return std::nullopt;

    // Every byte named must be carried by the characters, and no more characters than those bytes
    // need (the last character may hold fewer than six bits).
    if (count * 8 > (juce::uint64) numCharacters * 6 || (juce::uint64) numCharacters * 6 >= count * 8 + 6)
        return std::nullopt;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text, (int) length)))
        return std::nullopt;

    return block;
}
