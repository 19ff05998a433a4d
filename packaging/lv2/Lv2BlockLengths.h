#pragma once

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <optional>

// The block lengths a host offers at instantiation (bufsz:maxBlockLength, bufsz:nominalBlockLength
// in the options feature), read as hosts really send them: atom:Int of 4 bytes, atom:Int of 8 bytes
// (Audacity passes a size_t), or atom:Long. Without a usable length the plug-in prepares for a
// default maximum and splits longer blocks.
struct Lv2BlockLengths
{
    static constexpr int defaultMaximum = 4096;
    static constexpr int largestMaximum = 1 << 16;

    std::optional<int> maximum, nominal;

    static Lv2BlockLengths read (const LV2_Options_Option* options, const LV2_URID_Map& map) noexcept;

    /** The largest block the processor is prepared for. */
    int preparedMaximum() const noexcept;
};
