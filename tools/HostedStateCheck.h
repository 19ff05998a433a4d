#pragma once

#include <juce_core/juce_core.h>

// A state file checked before any reader sees it. The readers it would reach do not survive
// hostile input: JUCE's text classes read past the end of bytes that are no UTF-8, its XML
// reader spins on processing instructions inside elements and expands DTD entities, JUCE's
// base64 decoding allocates whatever size the text names before its '.' (a forged "-1." asks
// for 2^64 bytes), and the Turtle reader of JUCE's LV2 hosting recurses once per nested blank
// node (100,000 of them overflow its stack).
class HostedStateCheck
{
public:
    // True for JUCE's VST3 host container (binary XML holding base64 parts) that names no more
    // bytes than it holds.
    static bool isSafeVst3State (const juce::MemoryBlock& state);

    // True when the bytes start as JUCE's binary XML does (its magic number), safe or not.
    static bool isBinaryXml (const juce::MemoryBlock& state);

    // True for bytes that are valid UTF-8 throughout, which JUCE's text classes can read.
    static bool isUtf8Text (const juce::MemoryBlock& state);

    // True for text that is valid UTF-8, an LV2 preset (a pset:Preset with an lv2:appliesTo),
    // nested no deeper than any state of ours, and whose base64 blocks name no more bytes than
    // they hold.
    static bool isSafeLv2State (const juce::MemoryBlock& state);

    // JUCE's base64 form of a block: its size in bytes, '.', six bits a character. True when the
    // size is no larger than the characters can carry.
    static bool namesTheSizeItHolds (const juce::String& base64);

    // Blank nodes and collections nested deeper than this are no state of ours.
    static constexpr int maxTurtleNesting = 32;

    // A string literal in JUCE's base64 form may name up to this many bytes more than it holds.
    static constexpr juce::int64 maxUncheckedBlockBytes = 4096;
};
