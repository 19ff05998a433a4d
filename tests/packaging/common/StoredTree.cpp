/*
 * Parses JUCE's binary tree format into nested StoredTree objects and looks values up in them.
 * parse() runs a Reader over the caller's bytes; readTree() reads the type, the properties and
 * then the children, calling itself for each child. A false from one read ends the whole parse, so
 * a caller gets a complete tree or nothing. The lookups scan in stored order and return pointers
 * into the tree, valid only while it lives unchanged.
 */
#include "StoredTree.h"

#include <cstring>

namespace
{
    // Keeps position <= size throughout, so size - position cannot wrap. The bytes stay the
    // caller's. After a failed read the position may lie midway, and the reader is not used
    // further.
    class Reader
    {
    public:
        Reader (const std::uint8_t* d, std::size_t s) : data (d), size (s) {}

        bool readByte (std::uint8_t& out)
        {
            if (position >= size)
                return false;

            out = data[position++];
            return true;
        }

        // Bytes 02 2C 01 give 0x012C = 300, and 81 05 gives -5. A lone 00 is zero.
        bool readCompressedInt (std::int64_t& out)
        {
            std::uint8_t header = 0;

            if (! readByte (header))
                return false;

            const auto numBytes = header & 0x7f;

            if (numBytes > 4)
                return false;

            std::uint64_t value = 0;

            for (int i = 0; i < numBytes; ++i)
            {
                std::uint8_t b = 0;

                if (! readByte (b))
                    return false;

                value |= (std::uint64_t) b << (8 * i);
            }

            out = (header & 0x80) != 0 ? -(std::int64_t) value : (std::int64_t) value;
            return true;
        }

        bool readString (std::string& out)
        {
            // The search stops at the end of the block, so an unterminated string fails instead of
            // running past it.
            const auto* start = data + position;
            const auto* end = static_cast<const std::uint8_t*> (std::memchr (start, 0, size - position));

            if (end == nullptr)
                return false;

            out.assign (reinterpret_cast<const char*> (start), (std::size_t) (end - start));
            position += (std::size_t) (end - start) + 1;
            return true;
        }

        template <typename T>
        bool readLittleEndian (T& out)
        {
            if (size - position < sizeof (T))
                return false;

            std::uint64_t raw = 0;

            for (std::size_t i = 0; i < sizeof (T); ++i)
                raw |= (std::uint64_t) data[position + i] << (8 * i);

            position += sizeof (T);
            // Copies the first sizeof (T) bytes of raw, which are its low ones on a little-endian
            // machine; a double is rebuilt from its bit pattern this way.
            std::memcpy (&out, &raw, sizeof (T));
            return true;
        }

        bool readValue (StoredTree::Value& out)
        {
            std::int64_t numBytes = 0;

            // The sign is tested before the cast, as a negative size would turn into a huge
            // unsigned one.
            if (! readCompressedInt (numBytes) || numBytes < 0 || (std::uint64_t) numBytes > size - position)
                return false;

            if (numBytes == 0)
            {
                out = std::monostate {};
                return true;
            }

            // The size counts the marker byte too: a 32-bit int is stored with size 5, one marker
            // and four value bytes.
            const auto end = position + (std::size_t) numBytes;
            std::uint8_t marker = 0;
            readByte (marker);

            bool ok = true;

            switch (marker)
            {
                case 1: { std::int32_t v = 0; ok = readLittleEndian (v); out = v; break; }
                case 2: out = true; break;
                case 3: out = false; break;
                case 4: { double v = 0; ok = readLittleEndian (v); out = v; break; }
                case 5:
                {
                    std::string s (reinterpret_cast<const char*> (data + position), end - position);

                    // The stored terminator is not part of the text; a string without one is
                    // accepted as well.
                    if (! s.empty() && s.back() == '\0')
                        s.pop_back();

                    out = s;
                    position = end;
                    break;
                }
                case 6: { std::int64_t v = 0; ok = readLittleEndian (v); out = v; break; }
                default: out = std::monostate {}; position = end; break; // arrays, blobs: not used here
            }

            // The value must fill its declared size exactly: a bool with size 2 leaves one byte
            // over and is refused.
            return ok && position == end;
        }

        bool readTree (StoredTree& tree, int depth)
        {
            // The root has depth 0, so at most 65 levels nest; the limit keeps crafted or damaged
            // data from exhausting the stack.
            if (depth > 64 || ! readString (tree.type) || tree.type.empty())
                return false;

            std::int64_t numProperties = 0;

            if (! readCompressedInt (numProperties) || numProperties < 0)
                return false;

            // A count far too large ends at the first read past the block, since every property
            // takes up bytes.
            for (std::int64_t i = 0; i < numProperties; ++i)
            {
                std::string name;
                StoredTree::Value value;

                if (! readString (name) || name.empty() || ! readValue (value))
                    return false;

                tree.properties.emplace_back (std::move (name), std::move (value));
            }

            std::int64_t numChildren = 0;

            if (! readCompressedInt (numChildren) || numChildren < 0)
                return false;

            for (std::int64_t i = 0; i < numChildren; ++i)
            {
                StoredTree child;

                if (! readTree (child, depth + 1))
                    return false;

                tree.children.push_back (std::move (child));
            }

            return true;
        }

        std::size_t getPosition() const noexcept { return position; }

    private:
        const std::uint8_t* data;
        std::size_t size;
        std::size_t position = 0;
    };
}

std::optional<StoredTree> StoredTree::parse (const std::uint8_t* data, std::size_t size, std::size_t* bytesUsed)
{
    Reader reader (data, size);
    StoredTree tree;

    if (data == nullptr || ! reader.readTree (tree, 0))
        return std::nullopt;

    // Written on success only; after a failure the caller's variable keeps its old value.
    if (bytesUsed != nullptr)
        *bytesUsed = reader.getPosition();

    return tree;
}

const StoredTree::Value* StoredTree::getProperty (const std::string& name) const
{
    // With duplicate names the first one wins.
    for (const auto& [key, value] : properties)
        if (key == name)
            return &value;

    return nullptr;
}

const StoredTree* StoredTree::getChild (const std::string& childType) const
{
    for (const auto& child : children)
        if (child.type == childType)
            return &child;

    return nullptr;
}

std::optional<double> StoredTree::getNumber (const std::string& name) const
{
    const auto* value = getProperty (name);

    if (value == nullptr)
        return std::nullopt;

    if (const auto* b = std::get_if<bool> (value))   return *b ? 1.0 : 0.0;
    if (const auto* i = std::get_if<std::int32_t> (value)) return (double) *i;
    if (const auto* l = std::get_if<std::int64_t> (value)) return (double) *l;
    if (const auto* d = std::get_if<double> (value)) return *d;
    // Strings and empty values are not converted.
    return std::nullopt;
}

std::optional<std::string> StoredTree::getString (const std::string& name) const
{
    if (const auto* value = getProperty (name))
        if (const auto* s = std::get_if<std::string> (value))
            return *s;

    return std::nullopt;
}
