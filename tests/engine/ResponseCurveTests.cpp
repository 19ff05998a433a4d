// The response grid, the overall curve and the path the editor draws from a curve.

#include "ProcessorFixture.h"
#include "engine/BandFilterDesign.h"

#include <functional>
#include <thread>

namespace
{
using P = SonavexAudioProcessor;

// Collects the start point and the end of each line; other path elements are ignored. A curve
// broken into several sub-paths fails the expectation, but the points are still returned for the
// caller's checks.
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
    // The grid has 30 points per octave from 20 Hz: index 30 is one octave up at 40 Hz, and index
    // 150 is five octaves up, 20 * 32 = 640 Hz. The last index, 299, falls just short of ten
    // octaves.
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
    // With no band active the product over the bands is empty, leaving the output gain alone,
    // which is still 1 here. Changing the output then scales the whole curve, and 0.25 is exact in
    // both float and double.
    EXPECT_EQ (processor->getOverallMagnitudes(), std::vector<double> (300, 1.0));
    setParameter ("output", 0.25f);
    EXPECT_EQ (processor->getOverallMagnitudes(), std::vector<double> (300, (double) 0.25f));
}

TEST_F (ResponseCurveTest, MagnitudePathGeometry)
{
    // The expected y is the centre of the bounds minus log2 (magnitude) * pixelsPerDouble, as y
    // grows downwards. Magnitude 2 lies at 200 - 10 = 190 and 0.5 at 210; the fourth case gives 71
    // - 2 * 7.5 = 56.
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

        // The width is divided by the number of points, not by the gaps between them, so the last
        // point stays one step short of the right edge: at width 600 the step is 2 and the point
        // is at 598.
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
    // The logarithm of 0 is minus infinity, which must not reach the path. The other two extremes
    // have finite logarithms, roughly 997 doublings below and above 1, and put points far outside
    // the bounds.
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

namespace
{
// A plain int is enough because change messages are delivered on the message thread, where the
// tests also read it. Several changes can be merged into one message, so the tests ask for more
// than zero calls, not an exact number.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

// Works out a band's expected curve independently of the processor, from its current settings.
// When the design yields no section, the curve stays flat at 1.0.
std::vector<double> designedCurve (const Band& band, const std::vector<double>& grid, double fs)
{
    std::vector<double> curve (grid.size(), 1.0);
    if (const auto section = BandFilterDesign::designSection (band.getSettings(), fs))
        BandFilterDesign::fillMagnitudes (*section, grid.data(), curve.data(), grid.size(), fs);
    return curve;
}

// Runs the message loop in 2 ms slices until the condition holds or time is up. The condition is
// evaluated once more at the end, so one met during the last slice still counts. It has to be
// called on the message thread.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return done();
}
} // namespace

// The curves are the message thread's. A change made there has its curves before it returns and
// its change message on the next turn of the loop; a change made on any other thread (automation
// on the audio thread, a restore on a worker) leaves the curves alone and the message thread
// brings them, with the change message, shortly after.
TEST_F (ResponseCurveTest, CurvesFollowChangesOnTheMessageThreadOnly)
{
    constexpr double fs = 48000.0;
    processor->prepareToPlay (fs, 256);
    ChangeCounter changes;
    processor->addChangeListener (&changes);
    // The condition is never true, so this just runs the loop for 20 ms, delivering messages still
    // pending from the preparation before the counter is reset.
    pumpUntil ([] { return false; }, 20);
    changes.calls = 0;

    const auto& grid = processor->getResponseFrequencies();
    // Recomputes the overall curve from the present state at each call: the output gain times each
    // audible band's magnitudes. Without a solo the active bands are audible, otherwise only the
    // soloed one. The vectors are compared exactly, so the order of multiplication matters: output
    // first, then the bands in ascending order.
    const auto overallOf = [&]
    {
        std::vector<double> expected (300, (double) getParameter ("output"));
        for (size_t b = 0; b < P::numBands; ++b)
            if (processor->isBandSoloed (-1) ? processor->getBand (b)->active.load() : processor->isBandSoloed ((int) b))
                for (size_t i = 0; i < 300; ++i)
                    expected[i] *= processor->getBand (b)->magnitudes[i];
        return expected;
    };

    // On the message thread: synchronous.
    setParameter (P::getFrequencyParameterID (2), 1500.0f);
    EXPECT_EQ (processor->getBand (2)->magnitudes, designedCurve (*processor->getBand (2), grid, fs));
    EXPECT_EQ (processor->getOverallMagnitudes(), overallOf());
    EXPECT_EQ (changes.calls, 0) << "the change message is asynchronous";
    ASSERT_TRUE (pumpUntil ([&] { return changes.calls > 0; }));

    // On another thread: values and designs at once, curves later.
    const auto curveBefore = processor->getBand (3)->magnitudes;
    // A copy, like the band curve above, so it keeps the old values when the processor's own
    // vector is rewritten.
    const auto overallBefore = processor->getOverallMagnitudes();
    changes.calls = 0;

    std::thread other ([this]
    {
        setParameter (P::getTypeParameterID (3), (float) Notch);
        setParameter (P::getFrequencyParameterID (3), 3000.0f);
        setParameter (P::getQualityParameterID (3), 4.0f);
        setParameter (P::getActiveParameterID (1), 0.0f);
        setParameter ("output", 0.5f);
        processor->setSoloedBand (-1);
    });
    // The message thread is blocked here and runs no loop until pumpUntil below, so the checks in
    // between see the state before any message is delivered.
    other.join();

    EXPECT_EQ (processor->getBand (3)->type, Notch) << "the record holds the values at once";
    EXPECT_EQ (processor->getBand (3)->frequency, 3000.0f);
    EXPECT_EQ (processor->getBand (3)->magnitudes, curveBefore) << "no curve work off the message thread";
    EXPECT_EQ (processor->getOverallMagnitudes(), overallBefore);
    EXPECT_EQ (changes.calls, 0);

    // Only now does the message loop run again, which lets the pending curve update and its change
    // message through.
    ASSERT_TRUE (pumpUntil ([&] { return changes.calls > 0; }, 2000)) << "the message thread publishes the curves";
    EXPECT_EQ (processor->getBand (3)->magnitudes, designedCurve (*processor->getBand (3), grid, fs));
    EXPECT_EQ (processor->getOverallMagnitudes(), overallOf());
    // Index 150 is 640 Hz, more than two octaves below the notch at 3000 Hz, so the notch takes
    // little off there.
    EXPECT_LT (processor->getOverallMagnitudes()[150], 0.6) << "output 0.5 is in the overall curve";

    // flushPendingUpdates does the same at once (the editor's timer calls it), and nothing off the
    // message thread.
    std::thread solo ([this] { processor->setSoloedBand (3); processor->flushPendingUpdates(); });
    solo.join();
    // The solo itself has taken effect, so overallOf already expects band 3 alone, while the
    // published curve is still the old one: the flush on the worker did not update it.
    EXPECT_NE (processor->getOverallMagnitudes(), overallOf());
    // The same call on the message thread brings the curve up to date before it returns, with no
    // turn of the loop needed.
    processor->flushPendingUpdates();
    EXPECT_EQ (processor->getOverallMagnitudes(), overallOf());

    // The counter is a local and the processor outlives it, so it must be unregistered before the
    // test body ends.
    processor->removeChangeListener (&changes);
}
