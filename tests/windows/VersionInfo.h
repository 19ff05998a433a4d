#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A Windows version resource (VS_VERSIONINFO) read back from its binary form: the fixed file
// information and the string tables. Invalid or truncated data reads as invalid.
class VersionInfo
{
public:
    explicit VersionInfo (const std::vector<uint8_t>& resourceData);

    bool isValid() const noexcept { return valid; }

    struct Fixed
    {
        uint32_t fileVersionMS = 0, fileVersionLS = 0;
        uint32_t productVersionMS = 0, productVersionLS = 0;
        uint32_t flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0;
    };

    const Fixed& getFixed() const noexcept { return fixed; }

    /** String tables by their language and code page key ("040904E4"), each name to value. */
    const std::map<std::string, std::map<std::string, std::string>>& getStringTables() const noexcept { return tables; }

    /** The VarFileInfo translation pairs, (language << 16) | code page. */
    const std::vector<uint32_t>& getTranslations() const noexcept { return translations; }

private:
    struct Block
    {
        std::string key;
        size_t value = 0, valueBytes = 0;
        bool isText = false;
        std::vector<Block> children;
    };

    bool parseBlock (size_t offset, size_t limit, Block& block) const;
    std::string readText (size_t offset, size_t maxBytes) const;
    uint16_t read16 (size_t offset) const;
    uint32_t read32 (size_t offset) const;

    std::vector<uint8_t> data;
    Fixed fixed;
    std::map<std::string, std::map<std::string, std::string>> tables;
    std::vector<uint32_t> translations;
    bool valid = false;
};
