#pragma once

#include <juce_core/juce_core.h>
#include <optional>

// The processor's state as the LV2 entry stores it: one atom:String under the key
// "<plug-in URI>:StateString", holding JUCE's base64 form of the bytes (the byte count, '.', six
// bits a character). JUCE's LV2 wrapper stored it the same way, so its sessions load unchanged.
//
// Reading is checked before any of JUCE's readers sees the text: JUCE's decoder allocates the
// count written before the '.' whatever it is ("-1." asks for 2^64 bytes), and the processor's
// own restore checks the decoded tree (StateStreamValidator).
struct Lv2StateString
{
    static juce::String encode (const juce::MemoryBlock& state);

    /** The bytes of a stored text (size in bytes, a terminating null allowed), or nothing when
        the text is not a sound state string: no count, a count the characters cannot hold or
        one that leaves bytes undefined, characters outside the alphabet. */
    static std::optional<juce::MemoryBlock> decode (const char* text, size_t size);
};
