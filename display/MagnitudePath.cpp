#include "display/MagnitudePath.h"

#include <cmath>
#include <limits>

void MagnitudePath::append (juce::Path& path, const std::vector<double>& curve, size_t numPoints,
                            juce::Rectangle<int> bounds, float pixelsPerDouble)
{
    if (numPoints == 0 || curve.size() < numPoints)
        return;

    const auto centreY = (double) (bounds.getY() + bounds.getHeight() / 2);

    // A magnitude of 0 (output gain 0, or nothing designed yet) has no logarithm: such points
    // sit on the smallest positive magnitude instead, far below the visible area but finite.
    const auto yFor = [centreY, pixelsPerDouble] (double magnitude)
    {
        const auto safeMagnitude = juce::jmax (magnitude, std::numeric_limits<double>::min());
        return (float) juce::roundToInt (centreY - std::log (safeMagnitude) * pixelsPerDouble / std::log (2.0));
    };

    path.startNewSubPath ((float) bounds.getX(), yFor (curve[0]));

    const auto xStep = bounds.getWidth() / (double) numPoints;

    for (size_t i = 1; i < numPoints; ++i)
        path.lineTo ((float) juce::roundToInt ((double) i * xStep + bounds.getX()), yFor (curve[i]));
}
