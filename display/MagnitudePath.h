#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

// The geometry of a magnitude curve on the plot: one point per entry of the response grid,
// evenly spaced across the bounds (the grid is logarithmic in frequency, so the axis is too),
// a doubling of the magnitude `pixelsPerDouble` pixels higher, magnitude 1 on the vertical centre.
// The processor's buildMagnitudePath draws its curves through it. Message thread.
struct MagnitudePath
{
    /** Appends the first `numPoints` magnitudes of the curve as one open sub-path; nothing when
        the curve is shorter. */
    static void append (juce::Path& path, const std::vector<double>& curve, size_t numPoints,
                        juce::Rectangle<int> bounds, float pixelsPerDouble);
};
