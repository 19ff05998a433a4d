#pragma once

#include <cstdint>

namespace aaxlayer
{

/** What the host tells about itself while it reads the description. */
class HostFeatures
{
public:
    virtual bool supportsStemFormat (uint32_t stemFormat) const = 0;

protected:
    ~HostFeatures() = default;
};

} // namespace aaxlayer
