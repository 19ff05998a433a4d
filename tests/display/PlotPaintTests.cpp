// What the plot shows: the editor rendered with the software renderer at 900 x 500, with bands
// set, live spectra and a hovered handle, checked at the pixels a user would look at.

#include "PlotTestsFixture.h"

#include "SonavexBinaryData.h"

#include <functional>

namespace
{
using Editor = SonavexAudioProcessorEditor;
using Processor = SonavexAudioProcessor;

const juce::Colour silver { 0xffc0c0c0 };
const juce::Colour inputColour { 0xffadff2f };
const juce::Colour outputColour { 0xffcd5c5c };
constexpr juce::uint8 dimmedAlpha = 0x4c;

int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// Sines on both channels of a stereo stream, fed through the processor as a host plays them.
class ToneSource
{
public:
    struct Tone { double hz; float amplitude; };

    explicit ToneSource (std::vector<Tone> t) : tones (std::move (t)) {}

    void play (Processor& processor, int numSamples, int blockSize, double sampleRate)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                auto sample = 0.0;

                for (const auto& tone : tones)
                    sample += tone.amplitude * std::sin (juce::MathConstants<double>::twoPi * tone.hz * (double) (position + i) / sampleRate);

                block.setSample (0, i, (float) sample);
                block.setSample (1, i, (float) sample);
            }

            position += blockSize;
            processor.processBlock (block, midi);
        }
    }

private:
    std::vector<Tone> tones;
    long long position = 0;
};

// The known state:
//   Low (1): low shelf at 250 Hz, +9 dB, off the grid lines; its curve passes 19 px below its
//   handle. Hovered.
//   Low Mids (2): peak at 100 Hz, -24 dB: handle on the bottom edge, half clipped.
//   High Mids (3): peak at 10 kHz, +24 dB: handle on the top edge, half clipped.
//   Input: 4 kHz at -20 dBFS and 22 kHz at -6 dBFS; the second lies beyond the right edge.
class PlotPainting : public PlotFixture
{
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        processor->prepareToPlay (sampleRate, blockSize);

        setBand (1, 250.0f, 9.0f);
        setBand (2, 100.0f, -24.0f);
        setBand (3, 10000.0f, 24.0f);
        flushMessages();   // the change message rebuilds the editor's curves

        ToneSource input ({ { 4000.0, 0.1f }, { 22000.0, 0.5f } });
        input.play (*processor, 4 * 4096, blockSize, sampleRate);
        ASSERT_TRUE (waitForSpectra());

        hover (handleOf (1));
        ASSERT_EQ (draggedBand(), 1);
    }

    void TearDown() override
    {
        processor->releaseResources();
        PlotFixture::TearDown();
    }

    // Both spectra have left the floor. Polls the curves, not the fresh-data flags, which the
    // editor's timer consumes.
    bool waitForSpectra()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        const auto plotBottom = (float) plot().getBottom();

        const auto hasLeftTheFloor = [&] (bool inputSide)
        {
            juce::Path curve;
            processor->buildAnalyserPath (curve, plot(), 20.0f, inputSide);
            return curve.getBounds().getY() < plotBottom - 10.0f;
        };

        while (! (hasLeftTheFloor (true) && hasLeftTheFloor (false)))
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    juce::Image render() const
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        return image;
    }

    juce::Colour background() const
    {
        return editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    }

    juce::Point<int> handlePixel (size_t band)
    {
        return handleOf (band).roundToInt();
    }

    // Pixels of `area` within `tolerance` of `colour`.
    static int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
                    ++count;

        return count;
    }

    // The four pixels around a handle's centre lie wholly inside its 6 px disc.
    static std::vector<juce::Point<int>> discCore (juce::Point<int> centre)
    {
        return { centre, centre.translated (-1, 0), centre.translated (0, -1), centre.translated (-1, -1) };
    }
};

TEST_F (PlotPainting, TheHoveredHandleIsADiscInTheBandsColourAtItsPosition)
{
    const auto image = render();
    const auto colour = processor->getBand (1)->colour;
    const auto centre = handlePixel (1);

    EXPECT_EQ (centre, juce::Point<int> (330, 69));   // 250 Hz, +9 dB on the (6, 6, 888, 203) plot

    for (auto p : discCore (centre))
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), colour), 2) << p.toString();

    // The band's line stops short of the disc: the gap above and below shows the background grid
    // only, the line resumes 5 px from the centre.
    EXPECT_GT (channelDistance (image.getPixelAt (centre.x, centre.y - 5), colour), 40);
    EXPECT_LE (channelDistance (image.getPixelAt (centre.x, centre.y - 7), colour), 2);
    EXPECT_LE (channelDistance (image.getPixelAt (centre.x, centre.y + 7), colour), 2);
}

TEST_F (PlotPainting, HandlesOtherThanTheHoveredOneAreDimmed)
{
    hover ({ xOfFrequency (700.0f), yOfGainDb (0.0f) });   // off every column
    const auto image = render();
    const auto dimmed = background().overlaidWith (processor->getBand (1)->colour.withAlpha (dimmedAlpha));

    for (auto p : discCore (handlePixel (1)))
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), dimmed), 3) << p.toString();
}

TEST_F (PlotPainting, FrameAndGridLines)
{
    const auto image = render();
    const auto grid = background().overlaidWith (silver.withAlpha (dimmedAlpha));

    // The 2 px frame straddles the plot's edges; its outer half lies outside the plot.
    for (auto p : { juce::Point<int> (400, 5), juce::Point<int> (5, 150), juce::Point<int> (894, 150), juce::Point<int> (400, 209) })
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), silver), 2) << p.toString();

    EXPECT_LE (channelDistance (image.getPixelAt (400, 57), grid), 3) << "+12 dB line";
    EXPECT_LE (channelDistance (image.getPixelAt (400, 158), grid), 3) << "-12 dB line";
    EXPECT_LE (channelDistance (image.getPixelAt (361, 150), grid), 3) << "160 Hz line";
}

TEST_F (PlotPainting, LabelsSitInTheirAreas)
{
    const auto image = render();
    const auto p = plot();

    for (int i = 0; i < 10; ++i)
    {
        const auto gx = (float) p.getX() + (float) (p.getWidth() * i) * 0.1f;
        const juce::Rectangle<int> area { juce::roundToInt (gx + 3.0f), p.getBottom() - 18, 50, 15 };
        EXPECT_GE (countNear (image, area, silver, 30), 8) << "frequency label " << i;
    }

    for (auto y : { 8, 59, 110, 160 })
        EXPECT_GE (countNear (image, { p.getX() + 3, y, 50, 14 }, silver, 30), 8) << "gain label at " << y;

    EXPECT_EQ (countNear (image, { 70, 8, 60, 14 }, silver, 30), 0) << "beside the 24 dB label";

    // The legends, top right: "Input" and 20 px below it "Output".
    EXPECT_GE (countNear (image, { p.getRight() - 70, p.getY() + 8, 62, 18 }, inputColour, 40), 5);
    EXPECT_GE (countNear (image, { p.getRight() - 70, p.getY() + 28, 62, 18 }, outputColour, 40), 5);
    EXPECT_EQ (countNear (image, { p.getRight() - 70, p.getY() + 28, 62, 18 }, inputColour, 40), 0);
}

TEST_F (PlotPainting, NothingAfterTheClipLeavesThePlot)
{
    const auto image = render();

    // The High Mids handle and its curve's peak sit on the top edge: above the frame, nothing.
    const auto top = handlePixel (3);
    ASSERT_EQ (top.y, plot().getY());

    for (int y = top.y - 3; y < top.y - 1; ++y)
        for (int x = top.x - 3; x <= top.x + 3; ++x)
            EXPECT_LE (channelDistance (image.getPixelAt (x, y), background()), 1) << x << "," << y;

    EXPECT_LE (channelDistance (image.getPixelAt (top.x, top.y - 1), silver), 2) << "the frame, not the handle";

    // The Low Mids handle on the bottom edge: below the frame, nothing.
    const auto bottom = handlePixel (2);
    ASSERT_EQ (bottom.y, plot().getBottom());

    for (int y = bottom.y + 1; y <= bottom.y + 2; ++y)
        for (int x = bottom.x - 3; x <= bottom.x + 3; ++x)
            EXPECT_LE (channelDistance (image.getPixelAt (x, y), background()), 1) << x << "," << y;

    // The 22 kHz tone lies beyond the right edge: its spectrum stops at the plot.
    for (int y = plot().getY(); y < plot().getBottom(); ++y)
        EXPECT_LE (channelDistance (image.getPixelAt (plot().getRight() + 2, y), background()), 1) << y;
}

TEST_F (PlotPainting, TheLogoFillsTheBrandingArea)
{
    const auto image = render();
    const auto area = editor->getBrandingArea();
    ASSERT_EQ (area, juce::Rectangle<int> (770, 342, 122, 115));

    // The emblem stretched onto the area over the background, as the plot draws it.
    const auto logo = juce::ImageCache::getFromMemory (SonavexImages::logo_emblem_png, SonavexImages::logo_emblem_pngSize);
    juce::Image expected (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        g.fillAll (background());
        g.drawImage (logo, expected.getBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    }

    double differenceToLogo = 0.0, differenceToBackground = 0.0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto shown = image.getPixelAt (area.getX() + x, area.getY() + y);
            differenceToLogo += channelDistance (shown, expected.getPixelAt (x, y));
            differenceToBackground += channelDistance (shown, background());
        }

    const auto pixels = (double) area.getWidth() * area.getHeight();
    EXPECT_LT (differenceToLogo / pixels, 1.0);
    EXPECT_GT (differenceToBackground / pixels, 40.0);
}

// Before the host prepares the processor the spectra are empty and collapse onto the bottom-left
// corner; handles and grid draw as usual.
TEST_F (PlotFixture, PaintsBeforeTheProcessorIsPrepared)
{
    setBand (3, 1000.0f, 6.0f);   // off the flat curves at 0 dB
    hover (handleOf (3));
    juce::Image image (juce::Image::ARGB, 900, 500, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);

    const auto centre = handleOf (3).roundToInt();
    EXPECT_LE (channelDistance (image.getPixelAt (centre.x, centre.y), processor->getBand (3)->colour), 2);
    EXPECT_LE (channelDistance (image.getPixelAt (400, 5), silver), 2);
}
} // namespace
