#pragma once

#include <cstdint>

// The port indices of Sonavex.lv2: stereo audio in and out, then one input control port per
// parameter in the order of the processor's parameters, then the latency output.
namespace Lv2PortLayout
{
    constexpr std::uint32_t numAudioChannels = 2;
    constexpr std::uint32_t firstAudioInput = 0;
    constexpr std::uint32_t firstAudioOutput = firstAudioInput + numAudioChannels;
    constexpr std::uint32_t firstControl = firstAudioOutput + numAudioChannels;
    constexpr std::uint32_t numControls = 31;
    constexpr std::uint32_t latency = firstControl + numControls;
    constexpr std::uint32_t numPorts = latency + 1;
}
