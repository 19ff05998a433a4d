#pragma once

#include <cstdint>

namespace aaxlayer
{

/** The host's view of one parameter. Texts are NUL-terminated UTF-8. */
struct ParameterInfo
{
    static constexpr int maxIdentifierLength = 63;
    static constexpr int maxNameLength = 31;
    static constexpr int maxShortNameLength = 4;

    char identifier[maxIdentifierLength + 1] {};
    char name[maxNameLength + 1] {};
    char shortName[maxShortNameLength + 1] {};
    double defaultValue = 0.0;   // normalised
    int32_t numSteps = 0;
    bool discrete = false;
    bool boolean = false;
    bool automatable = false;
};

} // namespace aaxlayer
