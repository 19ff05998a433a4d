#pragma once

#include "PeerBenchSchedule.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

// An LV2 plug-in of the peer benchmark and how it is set to the benchmark's six +6 dB peaks.
struct Lv2Peer
{
    std::string name;                                       // as the table shows it
    std::string uri, bundle;                                // bundle: where Debian installs it
    std::string note;                                       // what it runs, where it differs
    std::vector<std::pair<std::string, float>> settings;    // port symbols or property URIs
    std::array<std::string, PeerBenchSchedule::numBands> frequencyKeys;   // "" where it has no such band

    // Sonavex only: each band's type parameter and the two types the type switches choose.
    std::array<std::string, PeerBenchSchedule::numBands> typeKeys;
    float peakType = 0.0f, firstOrderType = 0.0f;

    // False for a peer that cannot run six bands: its figures are shown, but it is not the
    // best peer the others are compared with.
    bool runsSixBands = true;

    bool canSwitchTypes() const { return ! typeKeys[0].empty(); }
};
