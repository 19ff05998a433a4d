#pragma once

#include <cstddef>
#include <optional>

#include "engine/BandSettings.h"
#include "engine/CascadeKernel.h"

// Turns a band's settings into the section the cascade kernel runs, with the framework's designs
// in double precision, and evaluates a section's magnitude response for the curves.
//
// Every design comes out as a second-order section (first-order designs are padded with
// b2 = a2 = 0, which is the same response), so switching a band between a first-order and a
// second-order type only replaces five numbers in the kernel. Nothing here allocates or locks:
// the audio thread designs the bands it is told to at the start of a block.
struct BandFilterDesign
{
    /** The band's design for the sample rate, normalised (a0 = 1) and unrounded. Empty for a type
        outside the twelve known ones, which designs nothing. */
    static std::optional<CascadeKernel::Section> designSection (const BandSettings& settings,
                                                                double sampleRate) noexcept;

    /** |H| of a section at each of the frequencies (Hz) for the sample rate. */
    static void fillMagnitudes (const CascadeKernel::Section& section, const double* frequencies,
                                double* magnitudes, size_t count, double sampleRate) noexcept;

    /** The frequency a design really uses: a corner at or above half the sample rate has no
        stable design, so it moves to 0.49 times the sample rate. */
    static float designFrequency (float frequency, double sampleRate) noexcept;
};
