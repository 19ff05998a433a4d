// The judgement of JUCE's component-state trailer that the module's state guard makes before
// JUCE's wrapper reads a block (packaging/vst3/Vst3StateTrailer). Through the built module:
// Vst3HostTests.cpp (Vst3StateRestore.*).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "packaging/vst3/Vst3StateTrailer.h"

namespace
{
    using Kind = Vst3StateTrailer::Kind;
    using Bytes = std::vector<uint8_t>;

    // A private tree as JUCE writes it: type "JUCEPrivateData", one property Bypass = false.
    Bytes privateTree()
    {
        const std::string type = "JUCEPrivateData";
        Bytes tree (type.begin(), type.end());
        tree.push_back (0);
        tree.insert (tree.end(), { 1, 1 });          // one property
        for (const char c : std::string ("Bypass")) tree.push_back ((uint8_t) c);
        tree.insert (tree.end(), { 0, 1, 1, 3, 0 }); // name end, var of 1 byte: false; no children
        return tree;
    }

    /** processor bytes, 8 zeros, the tree, the size field (as given), the marker */
    Bytes block (size_t processorSize, const Bytes& tree, int64_t sizeField)
    {
        Bytes bytes (processorSize, 'S');
        bytes.resize (bytes.size() + 8, 0);
        bytes.insert (bytes.end(), tree.begin(), tree.end());
        const auto* size = reinterpret_cast<const uint8_t*> (&sizeField); // little-endian host
        bytes.insert (bytes.end(), size, size + 8);
        for (const char c : std::string ("JUCEPrivateData"))
            bytes.push_back ((uint8_t) c);
        return bytes;
    }
}

TEST (Vst3StateTrailer, JudgesTheTrailerAsJuceWroteItOrNot)
{
    const auto tree = privateTree();
    const auto p = (int64_t) tree.size();
    auto badTree = tree;
    badTree[tree.size() - 4] = 0x7f; // the property's var claims 127 bytes
    const auto emptyPrivateData = block (0, {}, 0);
    const Bytes sizeAndMarkerOnly (emptyPrivateData.end() - 23, emptyPrivateData.end());

    struct Case { const char* name; Bytes bytes; Kind expected; };
    const Case cases[] {
        { "as saved", block (40, tree, p), Kind::sound },
        { "no processor state", block (0, tree, p), Kind::sound },
        { "empty private data", block (40, {}, 0), Kind::sound },
        { "no marker", Bytes (100, 'x'), Kind::none },
        { "shorter than a trailer", Bytes { 'J', 'U', 'C', 'E' }, Kind::none },
        { "empty", {}, Kind::none },
        { "size 0x7ffffff0", block (40, tree, 0x7ffffff0), Kind::forged },
        { "size one more than fits", block (40, tree, p + 49), Kind::forged },
        { "size reaching into the zeros", block (0, tree, p + 1), Kind::forged },
        { "size reaching the start", block (0, tree, p + 8), Kind::forged },
        { "size minus one", block (40, tree, -1), Kind::forged },
        { "size most negative", block (40, tree, INT64_MIN), Kind::forged },
        { "malformed private tree", block (40, badTree, p), Kind::forged },
        { "size and marker without the zeros", sizeAndMarkerOnly, Kind::forged },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Vst3StateTrailer::classify (c.bytes.data(), c.bytes.size()), c.expected) << c.name;
}

TEST (Vst3StateTrailer, CutsForgedTrailersDownToASoundOneOrNone)
{
    const auto tree = privateTree();
    const auto sound = block (40, tree, (int64_t) tree.size());

    // A forged trailer appended to a sound block: only the forged one goes.
    auto twice = sound;
    const auto forged = block (0, {}, 0x7ffffff0);
    twice.insert (twice.end(), forged.end() - 23, forged.end());
    EXPECT_EQ (Vst3StateTrailer::lengthWithoutForgedTrailers (twice.data(), twice.size()), sound.size());

    // Forged on forged: both go, whatever is left ends in no marker.
    auto nested = block (40, tree, 0x7ffffff0);
    nested.insert (nested.end(), forged.end() - 23, forged.end());
    const auto length = Vst3StateTrailer::lengthWithoutForgedTrailers (nested.data(), nested.size());
    EXPECT_EQ (length, nested.size() - 46);
    EXPECT_EQ (Vst3StateTrailer::classify (nested.data(), length), Kind::none);

    EXPECT_EQ (Vst3StateTrailer::lengthWithoutForgedTrailers (sound.data(), sound.size()), sound.size());
}
