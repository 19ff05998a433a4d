#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A read-only view of a 64-bit Windows PE file (a DLL as the linker wrote it): its header facts,
// export and import directories and resources. Enough to check a deliverable from Linux without
// Windows tools. A file that is not a well-formed PE32+ image reads as invalid; lookups that run
// outside the file yield empty results rather than reading past it.
class PeImage
{
public:
    explicit PeImage (std::vector<uint8_t> fileBytes);
    static PeImage load (const std::string& path);

    bool isValid() const noexcept { return valid; }
    uint16_t getMachine() const noexcept { return machine; }
    bool isDll() const noexcept { return (characteristics & 0x2000) != 0; }

    /** The module name recorded in the export directory. */
    std::string getExportName() const;
    std::vector<std::string> getExportedNames() const;
    std::vector<std::string> getImportedDlls() const;

    struct Resource
    {
        uint32_t type = 0;       // numeric type (16 version, 24 manifest); 0 for named types
        std::string typeName;    // for named types
        uint32_t id = 0;         // numeric name; 0 for named resources
        uint32_t language = 0;
        std::vector<uint8_t> data;
    };

    std::vector<Resource> getResources() const;

private:
    struct Section
    {
        uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
    };

    std::optional<size_t> rvaToOffset (uint32_t rva) const;
    uint16_t read16 (size_t offset) const;
    uint32_t read32 (size_t offset) const;
    std::string readAsciiAtRva (uint32_t rva) const;
    std::pair<uint32_t, uint32_t> getDirectory (int index) const;
    void walkResourceDirectory (size_t base, size_t directory, int depth, Resource current,
                                std::vector<Resource>& found) const;
    std::string readResourceName (size_t base, uint32_t offset) const;

    std::vector<uint8_t> bytes;
    std::vector<Section> sections;
    std::vector<std::pair<uint32_t, uint32_t>> directories;
    uint16_t machine = 0;
    uint16_t characteristics = 0;
    bool valid = false;
};
