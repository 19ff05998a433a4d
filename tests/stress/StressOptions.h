#pragma once

#include <cstdint>
#include <string>

// What one run of the stress host does; see StressMain.cpp for the command line.
struct StressOptions
{
    std::string modulePath;          // the built Sonavex.so inside Sonavex.vst3
    double seconds = 45.0;           // spread over every configuration
    std::uint32_t seed = 1;
    int hangLimitMs = 8000;          // a thread without progress for this long is hung
    double paceFactor = 16.0;        // audio runs at most this many times faster than real time
    bool withEditor = true;
    std::string displayName;         // a running X server for the editor; empty: a private Xvfb
};
