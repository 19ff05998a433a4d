/*
 * Computes the shared settings and automation purely from a mode, band or block index; nothing is
 * stored, so plug-ins given the same block index get the same values.
 */
#include "PeerBenchSchedule.h"

#include <algorithm>
#include <cmath>

namespace PeerBenchSchedule
{
    double bandGainLinear()
    {
        return std::pow (10.0, bandGainDecibels / 20.0);
    }

    const char* getModeName (Mode mode)
    {
        switch (mode)
        {
            case Mode::staticSettings:   return "static";
            case Mode::oneBandAutomated: return "one";
            case Mode::allAutomated:     return "all";
        }

        return "?";
    }

    std::optional<Mode> findMode (const std::string& name)
    {
        // The names come from getModeName alone; a new mode must join this list to be found.
        for (auto mode : { Mode::staticSettings, Mode::oneBandAutomated, Mode::allAutomated })
            if (name == getModeName (mode))
                return mode;

        return std::nullopt;
    }

    const char* describeMode (Mode mode)
    {
        switch (mode)
        {
            case Mode::staticSettings:   return "static settings";
            case Mode::oneBandAutomated: return "one band's frequency automated every block";
            case Mode::allAutomated:     return "all six frequencies automated every block, a type switch every 16th block";
        }

        return "?";
    }

    double automatedFrequency (int band, long block)
    {
        constexpr long period = 64;
        // Band 2 at block 0: phase 22, steps 22 - 16 = 6, so 800 + 6 * 8 = 848 Hz.
        const auto phase = (block + 11L * band) % period;
        const auto steps = (double) (phase < period / 2 ? phase : period - phase) - period / 4.0;  // -16 .. 16
        const auto frequency = bandFrequencies[(size_t) band];
        return frequency + steps * std::max (2.0, frequency / 100.0);
    }

    std::optional<TypeSwitch> typeSwitchAt (long block)
    {
        if (block <= 0 || block % typeSwitchInterval != 0)
            return std::nullopt;

        // k counts the switches from 1: block 16 sends band 0 to first order, block 32 brings it
        // back, block 48 starts on band 1.
        const auto k = block / typeSwitchInterval;
        return TypeSwitch { (int) (((k - 1) / 2) % numBands), k % 2 == 1 };
    }
}
