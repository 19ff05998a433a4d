#pragma once

#include <juce_graphics/juce_graphics.h>
#include <atomic>
#include <vector>

#include "engine/BandSettings.h"
#include "engine/FilterType.h"

// The processor's record of one band, from which its filter is designed and its curve computed.
// Only SonavexAudioProcessor writes it after construction; the editor reads it.
//
// The settings are written by parameter changes on any thread (automation arrives on the audio
// thread) and read by the audio thread's design and the editor: they are atomics. The curve is
// written and read on the message thread only.
struct Band
{
    Band() = default;
    Band (const Band& other) { *this = other; }

    Band& operator= (const Band& other)
    {
        name = other.name;
        colour = other.colour;
        type = other.type.load();
        frequency = other.frequency.load();
        quality = other.quality.load();
        gain = other.gain.load();
        active = other.active.load();
        magnitudes = other.magnitudes;
        return *this;
    }

    /** The four values the filter is designed from, read once each. */
    BandSettings getSettings() const noexcept
    {
        return { type.load (std::memory_order_relaxed), frequency.load (std::memory_order_relaxed),
                 quality.load (std::memory_order_relaxed), gain.load (std::memory_order_relaxed) };
    }

    juce::String name;                       // the band's prefix, translated
    juce::Colour colour;                     // the colour the editor shows the band in
    std::atomic<int> type { NoFilter };      // a FilterType; values outside 0..11 are kept and design nothing
    std::atomic<float> frequency { 1000.0f }; // Hz
    std::atomic<float> quality { 0.707f };
    std::atomic<float> gain { 1.0f };        // linear; used by the shelves and the peak only
    std::atomic<bool> active { true };
    std::vector<double> magnitudes;          // linear magnitude at each response-grid frequency (message thread)
};
