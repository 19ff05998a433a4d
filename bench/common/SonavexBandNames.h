#pragma once

#include "PeerBenchSchedule.h"

// What both peer-benchmark programs address in Sonavex: its bands' parameter ID prefixes, lowest
// first ("Low Mids-frequency", ...), and the type choice indices the benchmark sets.
namespace SonavexBandNames
{
    constexpr const char* prefixes[PeerBenchSchedule::numBands] { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" };

    constexpr float peakType = 8.0f;
    constexpr float firstOrderHighPassType = 2.0f;
}
