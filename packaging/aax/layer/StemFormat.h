#pragma once

#include <cstdint>

namespace aaxlayer
{

/** Channel formats of the host's audio streams. A value's high 16 bits are the stem index, its
    low 16 bits the channel count. */
enum StemFormat : uint32_t
{
    stemNone        = 0,
    stemMono        = 0x000001,
    stemStereo      = 0x010002,
    stemLCR         = 0x020003,
    stemLCRS        = 0x030004,
    stemQuad        = 0x040004,
    stem5_0         = 0x050005,
    stem5_1         = 0x060006,
    stem6_0         = 0x070006,
    stem6_1         = 0x080007,
    stem7_0SDDS     = 0x090007,
    stem7_1SDDS     = 0x0A0008,
    stem7_0DTS      = 0x0B0007,
    stem7_1DTS      = 0x0C0008,
    stem7_1_2       = 0x0D000A,
    stemAmbisonics1 = 0x0E0004,
    stemAmbisonics2 = 0x120009,
    stemAmbisonics3 = 0x130010,
    stem7_0_2       = 0x140009
};

constexpr uint32_t getStemIndex (uint32_t format) noexcept         { return format >> 16; }
constexpr int getStemChannelCount (uint32_t format) noexcept       { return int (format & 0xffffu); }

} // namespace aaxlayer
