#pragma once

#include <cstdlib>

// The tools draw nothing on a screen. Without DISPLAY, JUCE's X11 code opens ":0.0" all the same
// and meets whatever X server happens to run there, and the process dies when that server goes
// ("X connection to :0.0 broken"). A DISPLAY that names no server keeps them headless, as they
// are on a machine without one; a DISPLAY the user set stays as it is.
inline void keepOffTheDefaultDisplay()
{
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        ::setenv ("DISPLAY", ":-1", 1);
}
