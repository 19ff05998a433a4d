// The spectrum trace: a curve at the screen's pixel resolution, stroked where its points are a
// column or more apart and one bar per column where they crowd, covering what the 1 px stroke of
// the whole curve covers.

#include "display/SpectrumTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    juce::Path polyline (const std::vector<juce::Point<float>>& points)
    {
        juce::Path path;
        path.startNewSubPath (points.front());

        for (const auto& p : points)
            path.lineTo (p);

        return path;
    }

    int numPoints (const juce::Path& path)
    {
        int count = 0;

        for (juce::Path::Iterator element (path); element.next();)
            ++count;

        return count;
    }

    // A noisy curve like a spectrum's: `sparse` points 4 px apart, then `dense` points 0.2 px apart
    // that jump up and down by up to 60 px.
    std::vector<juce::Point<float>> noisyCurve (int sparse, int dense)
    {
        juce::Random random (7);
        std::vector<juce::Point<float>> points;
        auto x = 10.0f;

        for (int i = 0; i < sparse; ++i, x += 4.0f)
            points.emplace_back (x, 100.0f + 20.0f * std::sin ((float) i * 0.3f));

        for (int i = 0; i < dense; ++i, x += 0.2f)
            points.emplace_back (x, 80.0f + 60.0f * random.nextFloat());

        return points;
    }

    juce::Image render (const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        draw (g);
        return image;
    }
} // namespace

TEST (SpectrumTrace, PointsAColumnOrMoreApartAreStrokedAsTheyAre)
{
    const auto points = noisyCurve (30, 0);
    SpectrumTrace trace;
    trace.build (polyline (points), { 0.0f, 0.0f, 200.0f, 200.0f }, 1.0f);

    EXPECT_EQ (numPoints (trace.getStrokedPart()), (int) points.size() + 1);

    for (int column = 0; column < trace.getNumColumns(); ++column)
        ASSERT_TRUE (trace.getSpan (column).isEmpty()) << column;
}

TEST (SpectrumTrace, FromTheFirstCrowdedPairOnEachColumnIsOneBarOverTheHeightsPassedThrough)
{
    // Three points in column 50, then one in column 51 that the line to it enters at its left edge.
    const std::vector<juce::Point<float>> points { { 20.0f, 100.0f }, { 50.1f, 90.0f }, { 50.4f, 120.0f }, { 50.7f, 60.0f }, { 51.7f, 70.0f } };
    SpectrumTrace trace;
    trace.build (polyline (points), { 0.0f, 0.0f, 100.0f, 200.0f }, 1.0f);

    EXPECT_EQ (numPoints (trace.getStrokedPart()), 3) << "the start, the repeated start and (50.1, 90)";
    EXPECT_EQ (trace.getNumColumns(), 100);

    const auto at51 = 60.0f + 10.0f * 0.3f; // the last line's height at x = 51
    EXPECT_EQ (trace.getSpan (50), juce::Range<float> (60.0f, 120.0f));
    EXPECT_NEAR (trace.getSpan (51).getStart(), at51, 1.0e-4f);
    EXPECT_FLOAT_EQ (trace.getSpan (51).getEnd(), 70.0f);

    for (int column = 0; column < trace.getNumColumns(); ++column)
    {
        if (column != 50 && column != 51)
        {
            ASSERT_TRUE (trace.getSpan (column).isEmpty()) << column;
        }
    }
}

TEST (SpectrumTrace, KeepsOnlyTheAreasColumnsAtTheDisplaysResolution)
{
    const auto points = noisyCurve (5, 2000); // dense up to x = 430, beyond the area
    const juce::Rectangle<float> area { 10.0f, 0.0f, 300.0f, 200.0f };

    for (const auto scale : { 1.0f, 2.0f })
    {
        SpectrumTrace trace;
        trace.build (polyline (points), area, 1.0f / scale);
        EXPECT_EQ (trace.getNumColumns(), juce::roundToInt (area.getWidth() * scale)) << scale;
    }
}

// Rendered, the bars and the stroke of the crowded part cover the same pixels: what one covers
// for the most part the other touches in the same or the neighbouring column (a 1 px stroke
// spreads half a pixel sideways).
TEST (SpectrumTrace, BarsCoverWhatTheStrokeOfTheCrowdedCurveCovers)
{
    const auto curve = polyline (noisyCurve (10, 500));
    SpectrumTrace trace;
    trace.build (curve, { 0.0f, 0.0f, 200.0f, 200.0f }, 1.0f);

    const auto stroked = render ([&] (juce::Graphics& g)
                                 { g.strokePath (curve, juce::PathStrokeType (1.0f)); });
    const auto traced = render ([&] (juce::Graphics& g)
                                { trace.draw (g); });

    const auto touched = [] (const juce::Image& image, int x, int y)
    {
        for (int dx = -1; dx <= 1; ++dx)
            if (image.getPixelAt (x + dx, y).getAlpha() > 0)
                return true;

        return false;
    };

    int mostlyCovered = 0, missed = 0;

    for (int y = 0; y < 200; ++y)
        for (int x = 1; x < 199; ++x)
        {
            for (const auto* pair : { &stroked, &traced })
            {
                const auto& one = *pair;
                const auto& other = pair == &stroked ? traced : stroked;

                if (one.getPixelAt (x, y).getAlpha() >= 192)
                {
                    ++mostlyCovered;
                    missed += touched (other, x, y) ? 0 : 1;
                }
            }
        }

    EXPECT_GT (mostlyCovered, 1000);
    EXPECT_EQ (missed, 0);
}

// What a fresh trace changes on screen: nothing when nothing moved by the tolerance; around a
// moved stroked point the lines to and from it; around a moved bar its column, old and new
// heights; everything when the layout changed. What moved less stays as it was painted.
TEST (SpectrumTrace, TakesOnlyWhatMovedAndSaysWhere)
{
    const juce::Rectangle<float> area { 0.0f, 0.0f, 200.0f, 200.0f };
    const auto points = noisyCurve (10, 300); // stroked up to x = 46, then bars
    const auto built = [&] (const std::vector<juce::Point<float>>& p, juce::Rectangle<float> a = { 0.0f, 0.0f, 200.0f, 200.0f })
    {
        SpectrumTrace t;
        t.build (polyline (p), a, 1.0f);
        return t;
    };

    auto painted = built (points);
    EXPECT_TRUE (painted.takeChangesFrom (built (points), 0.01f).isEmpty());

    auto nudged = points;
    nudged[4].y += 0.005f; // below the tolerance
    EXPECT_TRUE (painted.takeChangesFrom (built (nudged), 0.01f).isEmpty());
    EXPECT_TRUE (painted.takeChangesFrom (built (points), 0.01f).isEmpty()) << "the nudge was not taken";

    auto moved = points;
    moved[4].y += 30.0f; // point 4 of the stroke: x = 26
    const auto strokeChange = painted.takeChangesFrom (built (moved), 0.01f);
    EXPECT_TRUE (strokeChange.contains (juce::Rectangle<float> (22.0f, moved[4].y - 1.0f, 8.0f, 2.0f))) << strokeChange.toString();
    EXPECT_TRUE (strokeChange.contains (points[4])) << "the old line too";
    EXPECT_LT (strokeChange.getRight(), 35.0f) << strokeChange.toString();
    EXPECT_TRUE (painted.takeChangesFrom (built (moved), 0.01f).isEmpty()) << "taken";

    auto barMoved = moved;
    barMoved[200].y = 10.0f; // a dense point at x = 10 + 40 + 190 * 0.2 = 88
    const auto barChange = painted.takeChangesFrom (built (barMoved), 0.01f);
    EXPECT_GE (barChange.getX(), 86.0f) << barChange.toString();
    EXPECT_LE (barChange.getRight(), 90.0f) << barChange.toString();
    EXPECT_LE (barChange.getY(), 10.0f) << barChange.toString();

    EXPECT_EQ (painted.takeChangesFrom (built (barMoved, area.withWidth (150.0f)), 0.01f), area.withWidth (150.0f));
}
