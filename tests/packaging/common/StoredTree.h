#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A value tree read from JUCE's binary stream format (ValueTree::writeToStream), without JUCE:
// the packaging tests check the bytes a host stores, so they read them independently.
//
// Format: the type as a zero-terminated UTF-8 string; a compressed count of properties, each a
// zero-terminated name and a var (compressed size, one type byte, the value); a compressed count
// of children, each a tree. A compressed int is one byte n (bit 7 = negative) and n bytes,
// least significant first.
struct StoredTree
{
    using Value = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string>;

    std::string type;
    std::vector<std::pair<std::string, Value>> properties;
    std::vector<StoredTree> children;

    /** Parses one tree from the start of the block; nullopt when the bytes are not a whole tree.
        bytesUsed receives the length of the tree, so that trailing data can be told apart. */
    static std::optional<StoredTree> parse (const std::uint8_t* data, std::size_t size,
                                            std::size_t* bytesUsed = nullptr);

    const Value* getProperty (const std::string& name) const;
    const StoredTree* getChild (const std::string& childType) const;

    /** The property as a number (bool, int, int64 or double), or nullopt. */
    std::optional<double> getNumber (const std::string& name) const;
    std::optional<std::string> getString (const std::string& name) const;
};
