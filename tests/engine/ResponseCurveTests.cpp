// The response grid, the overall curve and the path the editor draws from a curve.

#include "ProcessorFixture.h"

namespace
{
using P = SonavexAudioProcessor;

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    int subPaths = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++subPaths;
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    }

    EXPECT_EQ (subPaths, 1);
    return points;
}
} // namespace

class ResponseCurveTest : public ProcessorFixture {};

TEST_F (ResponseCurveTest, GridAndInitialCurves)
{
    const auto& grid = processor->getResponseFrequencies();
    ASSERT_EQ (grid.size(), 300u);
    EXPECT_EQ (grid[0], 20.0);
    EXPECT_DOUBLE_EQ (grid[30], 40.0);
    EXPECT_DOUBLE_EQ (grid[150], 640.0);
    EXPECT_NEAR (grid[299], 20012.0, 1.0);
    for (size_t i = 1; i < 300; ++i)
        EXPECT_DOUBLE_EQ (grid[i], std::pow (2.0, (double) i / 30.0) * 20.0);

    EXPECT_EQ (processor->getOverallMagnitudes(), std::vector<double> (300, 0.0));

    processor->prepareToPlay (48000.0, 128);
    deactivateAllBands();
    EXPECT_EQ (processor->getOverallMagnitudes(), std::vector<double> (300, 1.0));
    setParameter ("output", 0.25f);
    EXPECT_EQ (processor->getOverallMagnitudes(), std::vector<double> (300, (double) 0.25f));
}

TEST_F (ResponseCurveTest, MagnitudePathGeometry)
{
    struct Case { double magnitude; juce::Rectangle<int> bounds; float pixelsPerDouble; float expectedY; };
    const Case cases[] = {
        { 1.0, { 0, 0, 600, 400 }, 10.0f, 200.0f },
        { 2.0, { 0, 0, 600, 400 }, 10.0f, 190.0f },
        { 0.5, { 0, 0, 600, 400 }, 10.0f, 210.0f },
        { 4.0, { 10, 21, 300, 101 }, 7.5f, 56.0f },   // centre 21 + 50 = 71, two doublings up
        { 1.0, { 5, 7, 600, 401 }, 3.0f, 207.0f },    // integer centre: 7 + 200
    };

    for (auto& c : cases)
    {
        juce::Path path;
        processor->buildMagnitudePath (path, std::vector<double> (300, c.magnitude), c.bounds, c.pixelsPerDouble);
        const auto points = pointsOf (path);
        ASSERT_EQ (points.size(), 300u);

        const auto xStep = c.bounds.getWidth() / 300.0;
        for (size_t i = 0; i < 300; ++i)
        {
            EXPECT_EQ (points[i].x, (float) (i == 0 ? c.bounds.getX() : juce::roundToInt ((double) i * xStep + c.bounds.getX()))) << i;
            EXPECT_EQ (points[i].y, c.expectedY) << "magnitude " << c.magnitude << " point " << i;
        }
    }

    juce::Path path;
    processor->buildMagnitudePath (path, std::vector<double> (300, 1.0), { 0, 0, 600, 400 }, 10.0f);
    const auto points = pointsOf (path);
    EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 200.0f));
    EXPECT_EQ (points.back(), juce::Point<float> (598.0f, 200.0f));
}

TEST_F (ResponseCurveTest, SilentCurvesGiveFiniteCoordinates)
{
    // The overall curve before the first prepareToPlay is all zeros, and output 0 makes it zero again.
    std::vector<double> curve (300, 1.0);
    curve[0] = 0.0;
    curve[1] = 1.0e-300;
    curve[2] = 1.0e300;

    for (auto* c : std::initializer_list<const std::vector<double>*> { &processor->getOverallMagnitudes(), &curve })
    {
        juce::Path path;
        processor->buildMagnitudePath (path, *c, { 0, 0, 600, 400 }, 10.0f);
        const auto points = pointsOf (path);
        ASSERT_EQ (points.size(), 300u);
        for (auto& p : points)
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << p.toString();
        EXPECT_TRUE (std::isfinite (path.getBounds().getHeight()));
    }
}
