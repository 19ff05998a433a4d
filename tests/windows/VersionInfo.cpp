/*
 * Decodes a Windows version resource into its fixed information, string tables and translations.
 * The constructor has parseBlock build the whole tree of blocks, whose values are offsets into
 * data and not copies, and then reads the values out by those offsets. One malformed block
 * anywhere rejects the whole resource.
 */
#include "VersionInfo.h"

namespace
{
    constexpr uint32_t fixedFileInfoSignature = 0xFEEF04BD;
    constexpr size_t fixedFileInfoSize = 52;

    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    size_t alignTo4 (size_t offset) { return (offset + 3) & ~(size_t) 3; }
}

VersionInfo::VersionInfo (const std::vector<uint8_t>& resourceData)
    : data (resourceData)
{
    Block root;

    if (! parseBlock (0, data.size(), root) || root.key != "VS_VERSION_INFO"
        || root.valueBytes < fixedFileInfoSize || read32 (root.value) != fixedFileInfoSignature)
        return;

    // The signature at 0 and the structure version at 4 are skipped.
    const auto f = root.value;
    fixed = { read32 (f + 8), read32 (f + 12), read32 (f + 16), read32 (f + 20),
              read32 (f + 24), read32 (f + 28), read32 (f + 32), read32 (f + 36), read32 (f + 40) };

    for (const auto& child : root.children)
    {
        if (child.key == "StringFileInfo")
        {
            for (const auto& table : child.children)
                for (const auto& entry : table.children)
                    tables[table.key][entry.key] = entry.isText ? readText (entry.value, entry.valueBytes) : std::string();
        }
        else if (child.key == "VarFileInfo")
        {
            // Each pair is two 16-bit words, language first: 0x0409 and 0x04E4 become 0x040904E4.
            for (const auto& var : child.children)
                if (var.key == "Translation")
                    for (size_t i = 0; i + 4 <= var.valueBytes; i += 4)
                        translations.push_back (((uint32_t) read16 (var.value + i) << 16) | read16 (var.value + i + 2));
        }
    }

    valid = true;
}

uint16_t VersionInfo::read16 (size_t offset) const
{
    return offset + 2 <= data.size() ? (uint16_t) (data[offset] | (data[offset + 1] << 8)) : 0;
}

uint32_t VersionInfo::read32 (size_t offset) const
{
    return (uint32_t) read16 (offset) | ((uint32_t) read16 (offset + 2) << 16);
}

std::string VersionInfo::readText (size_t offset, size_t maxBytes) const
{
    // UTF-16 up to the terminator; the texts checked here are ASCII.
    std::string text;

    for (size_t i = 0; i + 2 <= maxBytes; i += 2)
    {
        const auto c = read16 (offset + i);

        if (c == 0)
            break;

        text += (char) c;
    }

    return text;
}

// Every block: length, value length, type (1 = text, value length in characters), a terminated
// UTF-16 key, padding to 4 bytes, the value, padding, then child blocks up to the length.
bool VersionInfo::parseBlock (size_t offset, size_t limit, Block& block) const
{
    const size_t length = read16 (offset);
    const size_t valueLength = read16 (offset + 2);
    block.isText = read16 (offset + 4) == 1;

    // The three header words take 6 bytes. Refusing shorter lengths also keeps the child loop
    // moving, since a zero length would never advance it.
    if (length < 6 || offset + length > limit)
        return false;

    const auto end = offset + length;
    auto position = offset + 6;

    while (position + 2 <= end && read16 (position) != 0)
    {
        block.key += (char) read16 (position);
        position += 2;
    }

    position = alignTo4 (position + 2);
    block.value = position;
    // Text of 5 characters takes 10 bytes.
    block.valueBytes = block.isText ? 2 * valueLength : valueLength;

    // Cut to the block's end, so a value can't reach into the next block.
    if (block.value + block.valueBytes > end)
        block.valueBytes = end > block.value ? end - block.value : 0;

    position = alignTo4 (block.value + block.valueBytes);

    // Fewer than 6 bytes left can't hold a header and count as padding.
    while (position + 6 <= end)
    {
        Block child;

        // The limit is this block's end, so a child can't outgrow its parent.
        if (! parseBlock (position, end, child))
            return false;

        position = alignTo4 (position + read16 (position));
        block.children.push_back (std::move (child));
    }

    return true;
}
