#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A spectrum curve drawn at the screen's pixel resolution. Where its points lie at least a pixel
// column apart (the lower octaves) it is a 1 px stroke of the polyline, as usual; from the first
// pair closer than that on (the upper octaves, where several bins share a column) each column is
// one bar spanning the heights that the polyline passes through within the column, widened by
// half the line width. The bars cover what the stroke would cover there, at a cost that grows
// with the plot's width; the stroke's cost grows with the curve's crossings of every scanline,
// which are many where the bins crowd.
//
// Message thread only. The storage is kept from one build to the next.
class SpectrumTrace
{
public:
    /** Rebuilds the trace from the polyline of `curve` (a single sub-path of points joined by
        straight lines, as the analyser builds it, left to right after its first point) for the
        columns, `columnWidth` wide (1 / the display scale), that cover `area`. Bars outside
        `area`'s columns are dropped. */
    void build (const juce::Path& curve, juce::Rectangle<float> area, float columnWidth);

    /** Strokes the sparse part and fills the bars, in the current colour. */
    void draw (juce::Graphics& g) const;

    /** The sparse part, stroked as it is. */
    const juce::Path& getStrokedPart() const noexcept { return strokedPart; }
    bool isBuilt() const noexcept { return width > 0.0f; }

    /** Takes from `fresh` (a trace built since) every stroked point and bar end that moved by
        `tolerance` or more, keeps the rest as it is, and returns where the trace changed on
        screen: the bounds of the old and the new positions, widened by the line width (empty
        when nothing moved that far). When `fresh` was built for another area, resolution or
        number of points it is taken whole, and the change is its whole area. */
    juce::Rectangle<float> takeChangesFrom (const SpectrumTrace& fresh, float tolerance);

    int getNumColumns() const noexcept { return (int) spans.size(); }

    /** The heights covered in column `index` (counted from the area's first column); empty where
        the curve does not pass. */
    juce::Range<float> getSpan (int index) const { return spans.at ((size_t) index).covered; }

private:
    struct Span
    {
        juce::Range<float> covered;
        bool isEmpty = true;
    };

    void addSegment (juce::Point<float> from, juce::Point<float> to);
    void cover (int column, float y1, float y2);

    std::vector<juce::Point<float>> strokedPoints; // the sparse part's points, from the start
    juce::Path strokedPart;                        // their polyline
    std::vector<Span> spans;
    juce::Rectangle<float> builtArea;
    float width = 0.0f; // 0: never built
    int firstColumn = 0;
};
