#pragma once

#include <cstdint>

// The 32-bit hash by which the AAX parameters object finds a parameter from its identifier:
// h = 31 * h + byte over the identifier's UTF-8 bytes, starting at 0. Every identifier of the
// plug-in must hash to a value of its own.
class AaxParameterHash
{
public:
    static constexpr uint32_t of (const char* identifier) noexcept
    {
        uint32_t h = 0;

        if (identifier != nullptr)
            for (auto* p = identifier; *p != 0; ++p)
                h = 31u * h + uint32_t (uint8_t (*p));

        return h;
    }
};
