/*
 * Parses a 64-bit PE image held in memory and looks up its exports, imports and resources. The
 * constructor reads the headers, the data directories and the section table once; the lookups then
 * decode their tables from the same bytes on each call. They turn a directory's RVA into a file
 * offset with rvaToOffset and read through read16 and read32, which give 0 past the end. Check
 * isValid first: an image rejected late in the constructor may already have its machine and
 * directories filled in.
 */
#include "PeImage.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace
{
    constexpr uint16_t optionalHeaderMagicPe32Plus = 0x20B;
    constexpr int exportDirectory = 0;
    constexpr int importDirectory = 1;
    constexpr int resourceDirectory = 2;
    // In a resource entry this bit marks a name as a string offset, or a target as a subdirectory;
    // the other 31 bits are the offset.
    constexpr uint32_t highBit = 0x80000000u;
}

// A file that can't be opened gives no bytes, which the constructor rejects, so the result is an
// invalid image and not an exception.
PeImage PeImage::load (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return PeImage ({ std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() });
}

PeImage::PeImage (std::vector<uint8_t> fileBytes)
    : bytes (std::move (fileBytes))
{
    // 0x40 bytes is the DOS header, whose last field, at 0x3C, holds the offset of the PE header.
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
        return;

    const size_t pe = read32 (0x3C);

    // 24 bytes are the 4-byte signature and the 20-byte COFF header.
    if (pe + 24 > bytes.size() || read32 (pe) != 0x00004550) // "PE\0\0"
        return;

    const size_t coff = pe + 4;
    machine = read16 (coff);
    const auto numSections = read16 (coff + 2);
    const auto optionalSize = read16 (coff + 16);
    characteristics = read16 (coff + 18);

    const size_t optional = coff + 20;

    // In PE32+ the data directories start 112 bytes into the optional header; 32-bit images place
    // them elsewhere, hence the check of the magic.
    if (optionalSize < 112 || optional + optionalSize > bytes.size() || read16 (optional) != optionalHeaderMagicPe32Plus)
        return;

    const auto numDirectories = read32 (optional + 108);

    // Bounded by the declared count and by the header size: 240 bytes leave room for (240 - 112) /
    // 8 = 16 entries.
    for (uint32_t i = 0; i < numDirectories && 112 + 8 * (i + 1) <= optionalSize; ++i)
        directories.emplace_back (read32 (optional + 112 + 8 * i), read32 (optional + 116 + 8 * i));

    const size_t sectionTable = optional + optionalSize;

    if (sectionTable + 40u * numSections > bytes.size())
        return;

    for (uint16_t i = 0; i < numSections; ++i)
    {
        const auto header = sectionTable + 40u * i;
        // The file stores the virtual size before the address and the raw size before the raw
        // offset; the reads are swapped to match the member order of Section.
        sections.push_back ({ read32 (header + 12), read32 (header + 8), read32 (header + 20), read32 (header + 16) });
    }

    valid = true;
}

uint16_t PeImage::read16 (size_t offset) const
{
    if (offset + 2 > bytes.size())
        return 0;

    return (uint16_t) (bytes[offset] | (bytes[offset + 1] << 8));
}

uint32_t PeImage::read32 (size_t offset) const
{
    if (offset + 4 > bytes.size())
        return 0;

    return (uint32_t) bytes[offset] | ((uint32_t) bytes[offset + 1] << 8)
         | ((uint32_t) bytes[offset + 2] << 16) | ((uint32_t) bytes[offset + 3] << 24);
}

// With a section at address 0x1000 and raw offset 0x400, RVA 0x1010 becomes offset 0x410. An RVA
// in no section, or one that lands past the end of the file, gives nullopt.
std::optional<size_t> PeImage::rvaToOffset (uint32_t rva) const
{
    for (const auto& section : sections)
    {
        const auto extent = std::max (section.virtualSize, section.rawSize);

        if (rva >= section.virtualAddress && rva < section.virtualAddress + extent)
        {
            const auto offset = (size_t) section.rawOffset + (rva - section.virtualAddress);

            if (offset < bytes.size())
                return offset;
        }
    }

    return std::nullopt;
}

std::string PeImage::readAsciiAtRva (uint32_t rva) const
{
    std::string text;

    if (const auto offset = rvaToOffset (rva))
        for (auto i = *offset; i < bytes.size() && bytes[i] != 0; ++i)
            text += (char) bytes[i];

    return text;
}

std::pair<uint32_t, uint32_t> PeImage::getDirectory (int index) const
{
    // An absent directory reads as RVA 0, which the callers take as "none".
    return index < (int) directories.size() ? directories[(size_t) index] : std::pair<uint32_t, uint32_t> {};
}

std::string PeImage::getExportName() const
{
    const auto [rva, size] = getDirectory (exportDirectory);
    const auto offset = rva != 0 ? rvaToOffset (rva) : std::nullopt;
    return offset ? readAsciiAtRva (read32 (*offset + 12)) : std::string();
}

std::vector<std::string> PeImage::getExportedNames() const
{
    std::vector<std::string> names;
    const auto [rva, size] = getDirectory (exportDirectory);
    const auto offset = rva != 0 ? rvaToOffset (rva) : std::nullopt;

    if (! offset)
        return names;

    // The name table lists named exports only, so functions exported just by ordinal do not
    // appear.
    const auto numNames = read32 (*offset + 24);
    const auto nameTable = rvaToOffset (read32 (*offset + 32));

    for (uint32_t i = 0; nameTable && i < numNames; ++i)
        names.push_back (readAsciiAtRva (read32 (*nameTable + 4 * i)));

    return names;
}

std::vector<std::string> PeImage::getImportedDlls() const
{
    std::vector<std::string> dlls;
    const auto [rva, size] = getDirectory (importDirectory);
    auto offset = rva != 0 ? rvaToOffset (rva) : std::nullopt;

    // Import descriptors (20 bytes each) up to the all-zero one.
    for (size_t descriptor = offset.value_or (bytes.size()); descriptor + 20 <= bytes.size(); descriptor += 20)
    {
        const auto nameRva = read32 (descriptor + 12);

        if (nameRva == 0 && read32 (descriptor + 16) == 0)
            break;

        dlls.push_back (readAsciiAtRva (nameRva));
    }

    return dlls;
}

std::string PeImage::readResourceName (size_t base, uint32_t offset) const
{
    // A counted UTF-16 string; resource names are ASCII in practice.
    std::string name;
    // Offsets inside the resource tree count from its root, not from the image base as RVAs do.
    const auto start = base + offset;
    const auto length = read16 (start);

    for (uint16_t i = 0; i < length; ++i)
        name += (char) read16 (start + 2 + 2u * i);

    return name;
}

// Collects type, id and language on the way down. Each entry works on its own copy of current, so
// siblings do not inherit each other's values, and the depth limit ends the recursion even if a
// target points back up the tree.
void PeImage::walkResourceDirectory (size_t base, size_t directory, int depth, Resource current,
                                     std::vector<Resource>& found) const
{
    // Three levels: type, name, language; then a data entry.
    if (depth > 2 || directory + 16 > bytes.size())
        return;

    // Named entries and numbered entries follow each other in one array, so the two counts are
    // added.
    const auto numEntries = (size_t) read16 (directory + 12) + read16 (directory + 14);

    for (size_t i = 0; i < numEntries; ++i)
    {
        const auto entry = directory + 16 + 8 * i;
        const auto name = read32 (entry);
        const auto target = read32 (entry + 4);
        auto resource = current;

        if (depth == 0)
        {
            resource.type = (name & highBit) ? 0 : name;
            resource.typeName = (name & highBit) ? readResourceName (base, name & ~highBit) : std::string();
        }
        else if (depth == 1)
        {
            resource.id = (name & highBit) ? 0 : name;
        }
        else
        {
            resource.language = name;
        }

        if (target & highBit)
        {
            walkResourceDirectory (base, base + (target & ~highBit), depth + 1, resource, found);
        }
        else if (depth == 2)
        {
            const auto dataEntry = base + target;
            // Unlike the directory offsets, the address in a data entry is an RVA.
            const auto data = rvaToOffset (read32 (dataEntry));
            const auto size = read32 (dataEntry + 4);

            // If the data lies outside the file, the resource is still listed, with empty data.
            if (data && *data + size <= bytes.size())
                resource.data.assign (bytes.begin() + (long) *data, bytes.begin() + (long) (*data + size));

            found.push_back (std::move (resource));
        }
    }
}

std::vector<PeImage::Resource> PeImage::getResources() const
{
    std::vector<Resource> found;
    const auto [rva, size] = getDirectory (resourceDirectory);

    if (const auto base = rva != 0 ? rvaToOffset (rva) : std::nullopt)
        walkResourceDirectory (*base, *base, 0, {}, found);

    return found;
}
