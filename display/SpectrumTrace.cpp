#include "display/SpectrumTrace.h"

#include <cmath>

namespace
{
    constexpr float halfLineWidth = 0.5f;
}

void SpectrumTrace::build (const juce::Path& curve, juce::Rectangle<float> area, float columnWidth)
{
    width = columnWidth > 0.0f ? columnWidth : 1.0f;
    firstColumn = (int) std::floor (area.getX() / width);
    const auto endColumn = (int) std::ceil (area.getRight() / width);
    spans.assign ((size_t) juce::jmax (0, endColumn - firstColumn), Span {});

    strokedPart.clear();
    juce::Point<float> last;
    auto crowded = false;

    for (juce::Path::Iterator element (curve); element.next();)
    {
        const juce::Point<float> point { element.x1, element.y1 };

        if (element.elementType == juce::Path::Iterator::startNewSubPath)
        {
            strokedPart.startNewSubPath (point);
        }
        else if (element.elementType == juce::Path::Iterator::lineTo)
        {
            const auto run = std::abs (point.x - last.x);
            crowded = crowded || (run > 0.0f && run < width);

            if (crowded)
                addSegment (last, point);
            else
                strokedPart.lineTo (point);
        }

        last = point;
    }
}

// Each column the segment crosses gets the heights of the part of the segment inside it.
void SpectrumTrace::addSegment (juce::Point<float> from, juce::Point<float> to)
{
    if (to.x < from.x)
        std::swap (from, to);

    const auto firstCovered = juce::jmax (firstColumn, (int) std::floor (from.x / width));
    const auto lastCovered = juce::jmin (firstColumn + (int) spans.size() - 1, (int) std::floor (to.x / width));
    const auto run = to.x - from.x;

    for (auto column = firstCovered; column <= lastCovered; ++column)
    {
        if (run <= 0.0f)
        {
            cover (column, from.y, to.y);
            continue;
        }

        const auto heightAt = [&] (float x)
        {
            return from.y + (to.y - from.y) * (juce::jlimit (from.x, to.x, x) - from.x) / run;
        };

        cover (column, heightAt ((float) column * width), heightAt ((float) (column + 1) * width));
    }
}

void SpectrumTrace::cover (int column, float y1, float y2)
{
    auto& span = spans[(size_t) (column - firstColumn)];
    const auto heights = juce::Range<float>::between (y1, y2);
    span.covered = span.isEmpty ? heights : span.covered.getUnionWith (heights);
    span.isEmpty = false;
}

void SpectrumTrace::draw (juce::Graphics& g) const
{
    g.strokePath (strokedPart, juce::PathStrokeType (2.0f * halfLineWidth));

    for (size_t i = 0; i < spans.size(); ++i)
    {
        if (spans[i].isEmpty)
            continue;

        const auto& covered = spans[i].covered;
        g.fillRect (juce::Rectangle<float> ((float) (firstColumn + (int) i) * width, covered.getStart() - halfLineWidth,
                                            width, covered.getLength() + 2.0f * halfLineWidth));
    }
}
