#pragma once

#include <array>
#include <optional>
#include <string>

// What every plug-in of the peer benchmark is given: stereo 48 kHz white noise through six +6 dB
// peaks at the same frequencies, and the same automation, so the figures compare like with like.
namespace PeerBenchSchedule
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    constexpr int numBands = 6;

    constexpr std::array<double, numBands> bandFrequencies { 80.0, 250.0, 800.0, 2500.0, 6000.0, 12000.0 };
    constexpr double bandGainDecibels = 6.0;
    constexpr double bandQuality = 1.0;
    constexpr double bandwidthOctaves = 1.39;   // the bandwidth of a Q of 1, for peers that take octaves

    // The band whose frequency moves in the "one band automated" settings: the 800 Hz one.
    constexpr int automatedBand = 2;

    // In the "all automated" settings a band's type changes on every 16th block.
    constexpr int typeSwitchInterval = 16;

    double bandGainLinear();

    enum class Mode { staticSettings, oneBandAutomated, allAutomated };

    const char* getModeName (Mode);                       // "static", "one", "all": command line and results
    std::optional<Mode> findMode (const std::string& name);
    const char* describeMode (Mode);                      // for the table

    // A moving band's frequency at a block: a triangle of 64 blocks around its static frequency
    // in steps of 1 % (at least 2 Hz), 16 steps either side, so the value differs from one block
    // to the next by more than a 1 Hz parameter step, within every peer's range. Each band
    // starts at its own phase.
    double automatedFrequency (int band, long block);

    // From block 16 on, every 16th block flips one band between its peak and a first-order high
    // pass (a biquad <-> first-order section change); the bands take their turns, each switched
    // away and back before the next.
    struct TypeSwitch
    {
        int band;
        bool toFirstOrder;
    };

    std::optional<TypeSwitch> typeSwitchAt (long block);
}
