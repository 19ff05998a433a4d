#pragma once

#include "engine/FilterType.h"

// The four values a band's filter is designed from, copied out of the band record so that a
// design can run on any thread without touching the record itself.
struct BandSettings
{
    int type = NoFilter;       // a FilterType; values outside 0..11 design nothing
    float frequency = 1000.0f; // Hz
    float quality = 0.707f;
    float gain = 1.0f;         // linear
};
