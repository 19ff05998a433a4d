#include "display/Analyser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using FloatAnalyser = Analyser<float>;

constexpr int fftSize = FloatAnalyser::fftSize;
constexpr int hopSize = FloatAnalyser::hopSize;
constexpr int numBins = FloatAnalyser::numBins;
constexpr float floorDb = FloatAnalyser::displayFloorDb;
constexpr float sampleRate = 48000.0f;
constexpr int testBin = 100;                  // 1171.875 Hz at 48 kHz

// The mean of 1, 2 and 3 frames out of 4 (the history starts at zero), and of all four.
const float quarterDb = 20.0f * std::log10 (0.25f);
const float halfDb = 20.0f * std::log10 (0.5f);
const float threeQuartersDb = 20.0f * std::log10 (0.75f);
constexpr float levelToleranceDb = 0.02f;

struct Tone
{
    int bin;
    float amplitude;
};

// Continuous sines centred on analysis bins, one tone per channel, delivered in blocks.
class SignalSource
{
public:
    explicit SignalSource (std::vector<Tone> channelTones) : tones (std::move (channelTones)) {}

    juce::AudioBuffer<float> next (int numSamples)
    {
        juce::AudioBuffer<float> block ((int) tones.size(), numSamples);

        for (int channel = 0; channel < (int) tones.size(); ++channel)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto phase = (double) ((position + i) * tones[(size_t) channel].bin % fftSize) / fftSize;
                block.setSample (channel, i, tones[(size_t) channel].amplitude
                                                 * (float) std::sin (juce::MathConstants<double>::twoPi * phase));
            }

        position += numSamples;
        return block;
    }

private:
    std::vector<Tone> tones;
    long long position = 0;
};

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator element (path);

    while (element.next())
    {
        const bool expected = points.empty() ? element.elementType == juce::Path::Iterator::startNewSubPath
                                             : element.elementType == juce::Path::Iterator::lineTo;
        EXPECT_TRUE (expected) << "element " << points.size() << " has type " << element.elementType;
        points.emplace_back (element.x1, element.y1);
    }

    return points;
}

// The averaged level of a bin, read back from the curve: in an area 80 high at y = 0 the point of
// a bin lies at y = -dB. Point 0 is the sub-path start, so bin k is point k + 1.
float levelOfBin (FloatAnalyser& analyser, int bin)
{
    juce::Path path;
    analyser.fillSpectrumPath (path, { 0.0f, 0.0f, 100.0f, 80.0f }, 20.0f);
    const auto points = pointsOf (path);
    return points.size() == (size_t) numBins + 1 ? -points[(size_t) bin + 1].y : std::nanf ("");
}

bool awaitFreshSpectrum (FloatAnalyser& analyser)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! analyser.takeFreshSpectrum())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

// Prepared, with the analysis thread stopped again, so that a test decides when frames are
// analysed (analyseNextFrame) and knows exactly what the FIFO holds.
void prepareWithoutThread (FloatAnalyser& analyser, int capacity, float rate = sampleRate)
{
    analyser.prepare (capacity, rate);
    ASSERT_TRUE (analyser.stopThread (1000));
}

int analyseAllFrames (FloatAnalyser& analyser)
{
    int frames = 0;

    while (analyser.analyseNextFrame())
        ++frames;

    return frames;
}

// Feeds the first frame and three more hops: four frames, the history full of the signal.
void feedFourFrames (FloatAnalyser& analyser, SignalSource& source, int firstChannel = 0, int channelCount = 1)
{
    analyser.pushSamples (source.next (fftSize), firstChannel, channelCount);

    for (int hop = 0; hop < 3; ++hop)
        analyser.pushSamples (source.next (hopSize), firstChannel, channelCount);

    ASSERT_EQ (analyseAllFrames (analyser), 4);
}
} // namespace

//==================================================================================================
// Levels, through the running analysis thread: one frame per 2048 samples after the first 4096.

TEST (AnalyserLevels, FullScaleSineBuildsUpOverFourFramesAndIsForgottenFourFramesLater)
{
    struct Step
    {
        int samples;
        bool sine;
        std::optional<float> expectedDb;    // none: a frame that mixes sine and silence
    };

    const Step steps[] = {
        { fftSize, true, quarterDb },
        { hopSize, true, halfDb },
        { hopSize, true, threeQuartersDb },
        { hopSize, true, 0.0f },
        { hopSize, true, 0.0f },            // the fifth frame replaces the first
        { hopSize, false, std::nullopt },
        { hopSize, false, std::nullopt },
        { hopSize, false, std::nullopt },
        { hopSize, false, std::nullopt },
        { hopSize, false, floorDb },        // four silent frames: nothing of the sine is left
    };

    FloatAnalyser analyser;
    analyser.prepare ((int) sampleRate, sampleRate);
    SignalSource sine ({ { testBin, 1.0f } });
    SignalSource silence ({ { testBin, 0.0f } });

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ("frame " + std::to_string (i + 1));
        analyser.pushSamples ((steps[i].sine ? sine : silence).next (steps[i].samples), 0, 1);
        ASSERT_TRUE (awaitFreshSpectrum (analyser));
        EXPECT_FALSE (analyser.takeFreshSpectrum()) << "one frame sets the flag once";

        if (steps[i].expectedDb)
        {
            EXPECT_NEAR (levelOfBin (analyser, testBin), *steps[i].expectedDb, levelToleranceDb);
        }
    }

    EXPECT_TRUE (analyser.stopThread (1000));
}

TEST (AnalyserLevels, ChannelsInTheGivenRangeAreSummed)
{
    struct Case
    {
        const char* name;
        std::vector<Tone> channels;
        int firstChannel, channelCount;
        float expectedDb;                   // at testBin
        int silentBin;                      // a bin only an excluded channel would fill, or -1
    };

    const Case cases[] = {
        { "mono", { { testBin, 0.25f } }, 0, 1, quarterDb, -1 },
        { "identical stereo, +6 dB", { { testBin, 0.25f }, { testBin, 0.25f } }, 0, 2, halfDb, -1 },
        { "stereo in opposite phase cancels", { { testBin, 0.25f }, { testBin, -0.25f } }, 0, 2, floorDb, -1 },
        { "channels 0 and 1 of three", { { testBin, 0.25f }, { testBin, 0.25f }, { 300, 1.0f } }, 0, 2, halfDb, 300 },
        { "channels 1 and 2 of three", { { 300, 1.0f }, { testBin, 0.25f }, { testBin, 0.25f } }, 1, 2, halfDb, 300 },
        { "a range past the last channel stops there", { { testBin, 0.25f }, { testBin, 0.25f } }, 0, 5, halfDb, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FloatAnalyser analyser;
        prepareWithoutThread (analyser, (int) sampleRate);
        SignalSource source (c.channels);
        feedFourFrames (analyser, source, c.firstChannel, c.channelCount);

        EXPECT_NEAR (levelOfBin (analyser, testBin), c.expectedDb, levelToleranceDb);

        if (c.silentBin >= 0)
        {
            EXPECT_LT (levelOfBin (analyser, c.silentBin), -60.0f);
        }
    }
}

TEST (AnalyserLevels, WrappedFifoRegionsKeepTheSignalContinuous)
{
    // 5000 is no multiple of the block size, the hop or the frame: writes and reads both wrap.
    FloatAnalyser analyser;
    prepareWithoutThread (analyser, 5000);
    SignalSource source ({ { testBin, 0.5f }, { testBin, 0.5f } });

    int frames = 0;

    while (frames < 12)
    {
        analyser.pushSamples (source.next (512), 0, 2);
        frames += analyseAllFrames (analyser);
    }

    // Any repeated or skipped sample breaks the sine: the peak drops and its skirt rises.
    EXPECT_NEAR (levelOfBin (analyser, testBin), 0.0f, levelToleranceDb);
    EXPECT_LT (levelOfBin (analyser, testBin + 40), -70.0f);
    EXPECT_LT (levelOfBin (analyser, testBin - 40), -70.0f);
}

//==================================================================================================
// Feeding: whole blocks or nothing.

TEST (AnalyserFeeding, BlocksThatDoNotFitAreDroppedWhole)
{
    struct Case
    {
        int capacity, blockSize, expectedFrames;
    };

    // The free space of an empty FIFO is capacity - 1.
    const Case cases[] = {
        { 4096, 4096, 0 },
        { 4097, 4096, 1 },
        { 48000, 48000, 0 },
        { 48000, 47999, 22 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("capacity " + std::to_string (c.capacity) + ", block " + std::to_string (c.blockSize));
        FloatAnalyser analyser;
        prepareWithoutThread (analyser, c.capacity);
        SignalSource source ({ { testBin, 1.0f } });
        analyser.pushSamples (source.next (c.blockSize), 0, 1);
        EXPECT_EQ (analyseAllFrames (analyser), c.expectedFrames);
    }
}

TEST (AnalyserFeeding, BlocksBeforePrepareAreDroppedNotWrittenToMissingStorage)
{
    // A host that processes without preparing: the FIFO has no storage yet.
    FloatAnalyser analyser;
    SignalSource sine ({ { testBin, 1.0f } });
    analyser.pushSamples (sine.next (fftSize), 0, 1);
    EXPECT_FALSE (analyser.analyseNextFrame());
}

TEST (AnalyserFeeding, NoPartOfADroppedBlockReachesTheFifo)
{
    FloatAnalyser analyser;
    prepareWithoutThread (analyser, 6144);
    SignalSource silence ({ { testBin, 0.0f } });
    SignalSource sine ({ { testBin, 1.0f } });

    analyser.pushSamples (silence.next (fftSize), 0, 1);    // free space left: 2047
    analyser.pushSamples (sine.next (hopSize), 0, 1);       // 2048: dropped
    ASSERT_EQ (analyseAllFrames (analyser), 1);

    analyser.pushSamples (silence.next (hopSize), 0, 1);
    ASSERT_EQ (analyseAllFrames (analyser), 1);

    EXPECT_EQ (levelOfBin (analyser, testBin), floorDb);
}

TEST (AnalyserFeeding, PreparingAgainEmptiesTheFifoAndKeepsTheAverage)
{
    FloatAnalyser analyser;
    prepareWithoutThread (analyser, (int) sampleRate);
    SignalSource sine ({ { testBin, 1.0f } });
    feedFourFrames (analyser, sine);                        // leaves 2048 samples in the FIFO
    ASSERT_NEAR (levelOfBin (analyser, testBin), 0.0f, levelToleranceDb);

    prepareWithoutThread (analyser, (int) sampleRate);
    EXPECT_NEAR (levelOfBin (analyser, testBin), 0.0f, levelToleranceDb);

    analyser.pushSamples (sine.next (hopSize), 0, 1);
    EXPECT_EQ (analyseAllFrames (analyser), 0) << "the leftover half frame should be gone";

    analyser.pushSamples (sine.next (hopSize), 0, 1);
    EXPECT_EQ (analyseAllFrames (analyser), 1);
    EXPECT_NEAR (levelOfBin (analyser, testBin), 0.0f, levelToleranceDb);
}

//==================================================================================================
// The analysis thread.

TEST (AnalyserThread, StartsWithPrepareStopsInsideTheTimeOutAndRestarts)
{
    FloatAnalyser analyser;
    EXPECT_FALSE (analyser.isThreadRunning());
    EXPECT_EQ (analyser.getThreadName(), "Sonavex-Analyser");

    SignalSource sine ({ { testBin, 1.0f } });

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run + 1));
        analyser.prepare ((int) sampleRate, sampleRate);
        ASSERT_TRUE (analyser.isThreadRunning());

        analyser.pushSamples (sine.next (fftSize), 0, 1);
        EXPECT_TRUE (awaitFreshSpectrum (analyser));

        // Idle now, waiting for data: the exit request is seen within one 100 ms wait.
        EXPECT_TRUE (analyser.stopThread (1000));
        EXPECT_FALSE (analyser.isThreadRunning());
    }
}

TEST (AnalyserThread, PreparingWhileTheThreadAnalysesIsSafe)
{
    // The thread reads the FIFO while prepare replaces its storage; run under a sanitizer, this
    // shows a read of freed or resized storage.
    FloatAnalyser analyser;
    SignalSource sine ({ { testBin, 1.0f } });

    const auto capacity = [] (int frames) { return frames * fftSize; };

    for (int round = 0; round < 200; ++round)
    {
        analyser.prepare (capacity (round % 2 == 0 ? 3 : 5), sampleRate);
        analyser.pushSamples (sine.next (2 * fftSize), 0, 1);
    }

    // Still analysing afterwards.
    analyser.prepare (capacity (3), sampleRate);
    analyser.pushSamples (sine.next (fftSize), 0, 1);
    EXPECT_TRUE (awaitFreshSpectrum (analyser));
    EXPECT_TRUE (analyser.stopThread (1000));
}

//==================================================================================================
// The curve.

TEST (AnalyserPath, BeforePrepareAllPointsLieAtTheBottomLeftCorner)
{
    FloatAnalyser analyser;
    const juce::Rectangle<float> area (30.0f, 40.0f, 500.0f, 160.0f);
    juce::Path path;
    analyser.fillSpectrumPath (path, area, 20.0f);

    const auto points = pointsOf (path);
    ASSERT_EQ (points.size(), (size_t) numBins + 1);

    for (const auto& point : points)
        ASSERT_EQ (point, area.getBottomLeft());
}

TEST (AnalyserPath, FrequenciesSpanTenOctavesAcrossTheArea)
{
    // At 40960 Hz bin k is 10 k Hz; with 10 Hz at the left edge, bin 1024 is 10 octaves up.
    FloatAnalyser analyser;
    prepareWithoutThread (analyser, (int) sampleRate, 40960.0f);
    const juce::Rectangle<float> area (30.0f, 40.0f, 500.0f, 160.0f);
    const auto pixelsPerOctave = area.getWidth() / 10.0f;

    juce::Path path;
    analyser.fillSpectrumPath (path, area, 10.0f);
    const auto points = pointsOf (path);
    ASSERT_EQ (points.size(), (size_t) numBins + 1);

    struct Case
    {
        size_t point;
        float expectedX;
    };

    const Case cases[] = {
        { 0, area.getX() },                                // the start: bin 0
        { 1, area.getX() },                                // bin 0 again, 0 Hz
        { 2, area.getX() },                                // 10 Hz
        { 3, area.getX() + pixelsPerOctave },              // 20 Hz
        { 513, area.getX() + 9.0f * pixelsPerOctave },     // 5120 Hz
        { 1025, area.getRight() },                         // 10240 Hz
        { 2048, area.getRight() + pixelsPerOctave * std::log2 (2047.0f / 1024.0f) },   // unclamped
    };

    for (const auto& c : cases)
        EXPECT_NEAR (points[c.point].x, c.expectedX, 1.0e-3f) << "point " << c.point;

    for (const auto& point : points)
        ASSERT_EQ (point.y, area.getBottom()) << "silence lies on the -80 dB floor";
}

TEST (AnalyserPath, LevelsRunFromTheFloorAtTheBottomToZeroDecibelsAtTheTop)
{
    const juce::Rectangle<float> area (30.0f, 40.0f, 500.0f, 160.0f);
    const auto pixelsPerDb = area.getHeight() / 80.0f;

    struct Case
    {
        float amplitude;
        float expectedY;
    };

    const Case cases[] = {
        { 1.0f, area.getY() },                                  // 0 dB: the top edge
        { 0.1f, area.getY() + 20.0f * pixelsPerDb },            // -20 dB
        { 1.0e-5f, area.getBottom() },                          // -100 dB: raised to the floor
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("amplitude " + std::to_string (c.amplitude));
        FloatAnalyser analyser;
        prepareWithoutThread (analyser, (int) sampleRate);
        SignalSource source ({ { testBin, c.amplitude } });
        feedFourFrames (analyser, source);

        juce::Path path;
        analyser.fillSpectrumPath (path, area, 20.0f);
        const auto points = pointsOf (path);
        ASSERT_EQ (points.size(), (size_t) numBins + 1);
        EXPECT_NEAR (points[testBin + 1].y, c.expectedY, levelToleranceDb * pixelsPerDb);
    }
}
