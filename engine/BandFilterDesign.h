#pragma once

#include <juce_dsp/juce_dsp.h>

#include <optional>

#include "engine/Band.h"
#include "engine/BandSettings.h"
#include "engine/CascadeKernel.h"

// Turns a band's settings into filter coefficients with the framework's designs.
//
// Every design comes out as a second-order section (first-order designs are padded with
// b2 = a2 = 0, which is the same response), so switching a band between a first-order and a
// second-order type only copies values into the running filter and never makes the filter
// re-allocate its state on the audio thread.
struct BandFilterDesign
{
    /** Number of normalised values of a second-order section: b0, b1, b2, a1, a2. */
    static constexpr int numCoefficients = 5;

    /** Designs the band's filter for the sample rate. Returns nullptr for a type outside the
        twelve known ones, which designs nothing. */
    static juce::dsp::IIR::Coefficients<float>::Ptr design (const Band& band, double sampleRate);

    /** The same design in double precision as the cascade runs it (a0 normalised to 1), without
        rounding and without allocating: safe on the audio thread. Empty for an unknown type. */
    static std::optional<CascadeKernel::Section> designSection (const BandSettings& settings,
                                                                double sampleRate) noexcept;

    /** |H| of a section at each of the frequencies (Hz) for the sample rate. */
    static void fillMagnitudes (const CascadeKernel::Section& section, const double* frequencies,
                                double* magnitudes, size_t count, double sampleRate) noexcept;

    /** The frequency a design really uses: a corner at or above half the sample rate has no
        stable design, so it moves to 0.49 times the sample rate. */
    static float designFrequency (float frequency, double sampleRate) noexcept;
};
