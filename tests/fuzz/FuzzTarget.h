#pragma once

#include <cstddef>
#include <cstdint>

// The entry every fuzz target defines: libFuzzer, or FuzzReplayMain.cpp, calls it once per input.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
