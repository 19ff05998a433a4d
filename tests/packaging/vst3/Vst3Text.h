#pragma once

#include <pluginterfaces/vst/vsttypes.h>

#include <string>

// A VST3 UTF-16 string (String128 and friends) as UTF-8, for comparisons with expected texts.
inline std::string toUtf8 (const Steinberg::Vst::TChar* text)
{
    std::string result;

    for (; text != nullptr && *text != 0; ++text)
    {
        const auto c = (unsigned) *text;

        if (c < 0x80)
        {
            result += (char) c;
        }
        else if (c < 0x800)
        {
            result += (char) (0xc0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            result += (char) (0xe0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3f));
            result += (char) (0x80 | (c & 0x3f));
        }
    }

    return result;
}
