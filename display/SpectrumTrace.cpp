/*
 * Reduces a curve to what the device's pixel columns can show and reports which area a newer curve
 * changes. build() keeps the leading, widely spaced points as a polyline and turns everything
 * after the first crowded step into one vertical span per column. takeChangesFrom() compares two
 * such traces and adopts only the parts that moved far enough, so the trace keeps describing what
 * was painted. draw() strokes the polyline and fills the spans as bars of matching thickness.
 */
#include "display/SpectrumTrace.h"

#include <cmath>

namespace
{
    // Shared by the stroke, the bars and the repaint areas, which must agree on how far ink
    // reaches beyond the curve.
    constexpr float halfLineWidth = 0.5f;

    // Bounding box of the points, grown by the margin. The list must not be empty, since the first
    // point seeds the box.
    juce::Rectangle<float> around (std::initializer_list<juce::Point<float>> points, float margin)
    {
        auto bounds = juce::Rectangle<float>::leftTopRightBottom (points.begin()->x, points.begin()->y, points.begin()->x, points.begin()->y);

        for (const auto& p : points)
            bounds = juce::Rectangle<float>::leftTopRightBottom (juce::jmin (bounds.getX(), p.x), juce::jmin (bounds.getY(), p.y),
                                                                 juce::jmax (bounds.getRight(), p.x), juce::jmax (bounds.getBottom(), p.y));

        return bounds.expanded (margin);
    }

    void buildPolyline (juce::Path& path, const std::vector<juce::Point<float>>& points)
    {
        path.clear();

        for (size_t i = 0; i < points.size(); ++i)
        {
            if (i == 0)
                path.startNewSubPath (points[i]);
            else
                path.lineTo (points[i]);
        }
    }
}

void SpectrumTrace::build (const juce::Path& curve, juce::Rectangle<float> area, float columnWidth)
{
    width = columnWidth > 0.0f ? columnWidth : 1.0f;
    builtArea = area;
    // Columns are counted from x = 0, not from the area's edge. With a width of 0.5, an area from
    // x = 10 to 110 gives columns 20 to 219, so 200 spans.
    firstColumn = (int) std::floor (area.getX() / width);
    const auto endColumn = (int) std::ceil (area.getRight() / width);
    spans.assign ((size_t) juce::jmax (0, endColumn - firstColumn), Span {});

    strokedPoints.clear();
    juce::Point<float> last;
    auto crowded = false;

    for (juce::Path::Iterator element (curve); element.next();)
    {
        const juce::Point<float> point { element.x1, element.y1 };

        if (element.elementType == juce::Path::Iterator::startNewSubPath)
        {
            strokedPoints.push_back (point);
        }
        else if (element.elementType == juce::Path::Iterator::lineTo)
        {
            // Once set, `crowded` stays set: with a width of 0.5, steps of 0.8, 0.6, 0.4 and 0.7
            // stroke the first two and send the last two to the spans. The first span segment
            // starts at the last stroked point, so the two parts join.
            const auto run = std::abs (point.x - last.x);
            crowded = crowded || (run > 0.0f && run < width);

            if (crowded)
                addSegment (last, point);
            else
                strokedPoints.push_back (point);
        }

        last = point;
    }

    buildPolyline (strokedPart, strokedPoints);
}

// Each column the segment crosses gets the heights of the part of the segment inside it.
void SpectrumTrace::addSegment (juce::Point<float> from, juce::Point<float> to)
{
    if (to.x < from.x)
        std::swap (from, to);

    // The clamp keeps cover()'s index in range, as it has no check of its own. A segment wholly
    // outside the columns leaves the loop without a pass.
    const auto firstCovered = juce::jmax (firstColumn, (int) std::floor (from.x / width));
    const auto lastCovered = juce::jmin (firstColumn + (int) spans.size() - 1, (int) std::floor (to.x / width));
    const auto run = to.x - from.x;

    for (auto column = firstCovered; column <= lastCovered; ++column)
    {
        // A vertical segment has no slope to divide by; its column takes the full height.
        if (run <= 0.0f)
        {
            cover (column, from.y, to.y);
            continue;
        }

        // Column edges are limited to the segment's ends. With a width of 1, a segment from (2.5,
        // 10) to (4.5, 30) gives column 2 heights 10 to 15, column 3 15 to 25 and column 4 25 to
        // 30.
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
    // The first heights replace the default range; a union with it would stretch the bar to y = 0.
    span.covered = span.isEmpty ? heights : span.covered.getUnionWith (heights);
    span.isEmpty = false;
}

juce::Rectangle<float> SpectrumTrace::takeChangesFrom (const SpectrumTrace& fresh, float tolerance)
{
    // With another column grid or another number of stroked points, entries no longer correspond
    // one to one, so everything is taken over and the whole area reported.
    if (fresh.width != width || fresh.builtArea != builtArea || fresh.spans.size() != spans.size()
        || fresh.strokedPoints.size() != strokedPoints.size())
    {
        *this = fresh;
        return builtArea;
    }

    juce::Rectangle<float> changed;
    const auto include = [&changed] (juce::Rectangle<float> r)
    { changed = changed.isEmpty() ? r : changed.getUnion (r); };
    const auto moved = [tolerance] (float a, float b)
    { return std::abs (a - b) >= tolerance; };

    // A moved point changes the lines to it and from it.
    auto strokeChanged = false;

    for (size_t i = 0; i < strokedPoints.size(); ++i)
    {
        const auto before = strokedPoints[i], after = fresh.strokedPoints[i];

        if (! moved (before.x, after.x) && ! moved (before.y, after.y))
            continue;

        // Old and new positions both count, because the old line must be erased. At either end the
        // point stands in for its missing neighbour. A left neighbour already updated had its old
        // position included in its own pass.
        for (const auto neighbour : { i > 0 ? i - 1 : i, i + 1 < strokedPoints.size() ? i + 1 : i })
            include (around ({ before, after, strokedPoints[neighbour], fresh.strokedPoints[neighbour] }, 2.0f * halfLineWidth));

        strokedPoints[i] = after;
        strokeChanged = true;
    }

    if (strokeChanged)
        buildPolyline (strokedPart, strokedPoints);

    for (size_t i = 0; i < spans.size(); ++i)
    {
        auto& mine = spans[i];
        const auto& theirs = fresh.spans[i];

        // Compared with the painted span, not the previous fresh one, so small moves add up: with
        // a tolerance of 1/256, a shift of 0.003 is kept back, and a second one, 0.006 in total,
        // replaces the span.
        if (mine.isEmpty == theirs.isEmpty
            && (mine.isEmpty || (! moved (mine.covered.getStart(), theirs.covered.getStart()) && ! moved (mine.covered.getEnd(), theirs.covered.getEnd()))))
            continue;

        const auto x = (float) (firstColumn + (int) i) * width;

        for (const Span* span : { static_cast<const Span*> (&mine), &theirs })
            if (! span->isEmpty)
                include (juce::Rectangle<float> (x, span->covered.getStart() - halfLineWidth, width, span->covered.getLength() + 2.0f * halfLineWidth));

        // Must follow the loop above, which still needs the old span.
        mine = theirs;
    }

    return changed;
}

void SpectrumTrace::draw (juce::Graphics& g) const
{
    g.strokePath (strokedPart, juce::PathStrokeType (2.0f * halfLineWidth));

    for (size_t i = 0; i < spans.size(); ++i)
    {
        if (spans[i].isEmpty)
            continue;

        // The half width on both sides keeps a flat stretch visible: heights 40 to 40 fill 39.5 to
        // 40.5.
        const auto& covered = spans[i].covered;
        g.fillRect (juce::Rectangle<float> ((float) (firstColumn + (int) i) * width, covered.getStart() - halfLineWidth,
                                            width, covered.getLength() + 2.0f * halfLineWidth));
    }
}
