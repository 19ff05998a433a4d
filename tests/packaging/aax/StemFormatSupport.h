#pragma once

#include <set>

#include "packaging/aax/layer/HostFeatures.h"

// Stem-format information of a host that supports exactly the given formats.
class StemFormatSupport final : public aaxlayer::HostFeatures
{
public:
    explicit StemFormatSupport (std::set<uint32_t> formats) : supported (std::move (formats)) {}

    bool supportsStemFormat (uint32_t stemFormat) const override { return supported.count (stemFormat) != 0; }

private:
    std::set<uint32_t> supported;
};
