// Layout of the editor window, the band panels and the link bar, to the pixel.

#include "tests/editor/EditorFixture.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    // Positions are in the editor's coordinates, so the bounds of its direct children compare with
    // them unconverted.
    struct WindowLayout
    {
        int width, height;
        Rect plot;
        Rect firstPanel;
        // Equal to the panel width, so neighbours touch: six panels of 127 from x = 3 end at 765,
        // where the output group starts.
        int panelStep;
        Rect outputGroup, outputKnob, branding, linkBar;
    };

    // The heights add up to the window: 6 margin + 203 plot + 3 gap + 250 band strip + 35 link bar
    // + 3 margin = 500. The output group takes the upper half of the strip, rounded down (225 / 2
    // = 112), with its knob 8 px inside; the branding lies 5 px inside what remains below.
    const WindowLayout windowLayouts[] {
        { 900, 500, { 6, 6, 888, 203 }, { 3, 212, 127, 250 }, 127,
          { 765, 212, 132, 125 }, { 773, 220, 116, 109 }, { 770, 342, 122, 115 }, { 3, 462, 894, 35 } },
        { 800, 450, { 6, 6, 788, 178 }, { 3, 187, 113, 225 }, 113,
          { 681, 187, 116, 112 }, { 689, 195, 100, 96 }, { 686, 304, 106, 103 }, { 3, 412, 794, 35 } },
    };

    // Positions here are relative to the panel's own top left corner, not the editor's.
    struct PanelLayout
    {
        int width, height;
        Rect type, quality, gain, frequency, solo, active;
    };

    // A 10 px margin on each side leaves 107 of 127 px. Quality and gain share that width, and
    // gain gets the odd pixel: 53 + 54. The buttons start 5 px above the frequency knob's top, so
    // they overlap it.
    const PanelLayout panelLayouts[] {
        { 127, 250, { 10, 20, 107, 20 }, { 10, 40, 53, 64 }, { 63, 40, 54, 64 },
          { 10, 114, 107, 116 }, { 15, 109, 20, 20 }, { 92, 109, 20, 20 } },
        { 113, 225, { 10, 20, 93, 20 }, { 10, 40, 46, 55 }, { 56, 40, 47, 55 },
          { 10, 105, 93, 100 }, { 15, 100, 20, 20 }, { 78, 100, 20, 20 } },
    };
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class EditorLayoutTest : public EditorFixture {};

TEST_F (EditorLayoutTest, WindowRectanglesAtDefaultAndMinimumSize)
{
    auto& e = openEditor();

    // Both sizes go through the same open editor, so the second one also checks that shrinking
    // lays everything out again.
    for (const auto& expected : windowLayouts)
    {
        SCOPED_TRACE (juce::String (expected.width) + " x " + juce::String (expected.height));
        // setSize lays out the children synchronously, so the bounds can be read without running
        // the message loop.
        e.setSize (expected.width, expected.height);

        EXPECT_EQ (e.getPlotArea(), expected.plot);
        // The plot component spans the editor's top down to the band strip, from the editor's
        // origin: the frame straddling the plot's edges is its own, its coordinates the editor's.
        EXPECT_EQ (e.getResponsePlot().getBounds(), Rect (0, 0, expected.width, expected.plot.getBottom() + 3));
        EXPECT_EQ (e.getResponsePlot().getPlotArea(), expected.plot);
        // Asserted, not expected, because the loop and the literal positions below rely on six
        // panels.
        ASSERT_EQ (e.getNumBandPanels(), 6);

        for (int i = 0; i < e.getNumBandPanels(); ++i)
            EXPECT_EQ (e.getBandPanel (i)->getBounds(), expected.firstPanel.translated (i * expected.panelStep, 0)) << "panel " << i;

        EXPECT_EQ (e.getOutputGroup().getBounds(), expected.outputGroup);
        EXPECT_EQ (e.getOutputGainSlider().getBounds(), expected.outputKnob);
        EXPECT_EQ (e.getBrandingArea(), expected.branding);
        EXPECT_EQ (e.getLinkBar().getBounds(), expected.linkBar);
        // Resizing the editor also stores the new size in the processor, with no save or close
        // needed.
        EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (expected.width, expected.height));
    }
}

// The strip's half rounds down and the plot takes the odd pixel: a height of 451 gives a strip of
// 225 and a plot of 451 - 225 - 47 = 179. The 47 px are the margins, the gap and the link bar.
TEST_F (EditorLayoutTest, BandStripIsHalfTheEditorHeightAtEveryHeight)
{
    auto& e = openEditor();

    for (const auto height : { 450, 451, 500, 777, 1001, 1800 })
    {
        e.setSize (1234, height);
        EXPECT_EQ (e.getPlotArea().getHeight(), height - height / 2 - 47) << "height " << height;
        EXPECT_EQ (e.getBandPanel (0)->getHeight(), height / 2) << "height " << height;
        EXPECT_EQ (e.getBandPanel (0)->getY(), e.getPlotArea().getBottom() + 3) << "height " << height;
    }
}

TEST_F (EditorLayoutTest, OutputColumnTakesTheRemainderOfTheColumnDivision)
{
    auto& e = openEditor();

    // 803 leaves the largest possible remainder: 797 / 7 gives columns of 113 with 6 px over, so
    // the output column is 119 wide.
    for (const auto width : { 800, 803, 900, 2990 })
    {
        e.setSize (width, 500);
        const auto column = (width - 6) / 7;
        EXPECT_EQ (e.getBandPanel (5)->getRight(), 3 + 6 * column) << "width " << width;
        EXPECT_EQ (e.getOutputGroup().getWidth(), width - 6 - 6 * column) << "width " << width;
        EXPECT_EQ (e.getOutputGroup().getRight(), width - 3) << "width " << width;
    }
}

TEST_F (EditorLayoutTest, StoredSizeOutsideTheLimitsOpensClampedAndIsStoredBack)
{
    struct Case { juce::Point<int> stored, opened; };
    const Case cases[] {
        { { 700, 400 }, { 800, 450 } },
        { { 4000, 2000 }, { 2990, 1800 } },
        { { 1200, 700 }, { 1200, 700 } },
        { { 0, -20 }, { 800, 450 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        // Stored while no editor is open, since the size is picked up when the next one is
        // created.
        processor->setEditorSize (c.stored);
        auto& e = openEditor();

        EXPECT_EQ (e.getWidth(), c.opened.x);
        EXPECT_EQ (e.getHeight(), c.opened.y);
        // The processor ends up with the size the editor really got, so the out-of-range value
        // does not survive.
        EXPECT_EQ (processor->getEditorSize(), c.opened);
        // Without closing, createEditorIfNeeded would hand back the editor that is already active,
        // and the next stored size would go untested.
        closeEditor();
    }
}

TEST_F (EditorLayoutTest, EditorIsResizableWithinItsLimits)
{
    auto& e = openEditor();
    auto* limits = e.getConstrainer();
    // The constrainer is a pointer that may be null, and the checks below dereference it.
    ASSERT_NE (limits, nullptr);

    EXPECT_TRUE (e.isResizable());
    EXPECT_EQ (limits->getMinimumWidth(), 800);
    EXPECT_EQ (limits->getMinimumHeight(), 450);
    EXPECT_EQ (limits->getMaximumWidth(), 2990);
    EXPECT_EQ (limits->getMaximumHeight(), 1800);

    // The corner resizer lies on top of every other child.
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (e.getChildComponent (e.getNumChildComponents() - 1)), nullptr);
}

// JUCE paints children from index 0 upwards, so a later child covers an earlier one; the indices
// fix what lies on top.
TEST_F (EditorLayoutTest, ChildrenLieInConstructionOrder)
{
    auto& e = openEditor();

    ASSERT_GE (e.getNumChildComponents(), 9);
    EXPECT_EQ (e.getChildComponent (0), &e.getLinkBar());

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (e.getChildComponent (1 + i), e.getBandPanel (i));

    // The knob lies above its group frame.
    EXPECT_EQ (e.getChildComponent (7), &e.getOutputGroup());
    EXPECT_EQ (e.getChildComponent (8), &e.getOutputGainSlider());
    EXPECT_EQ (e.getChildComponent (9), &e.getResponsePlot());
}

TEST_F (EditorLayoutTest, PanelChildrenAtDefaultAndMinimumPanelSize)
{
    auto& panel = *openEditor().getBandPanel (0);

    for (const auto& expected : panelLayouts)
    {
        SCOPED_TRACE (juce::String (expected.width) + " x " + juce::String (expected.height));
        // Sizes the panel directly, independent of the editor's own layout, which would otherwise
        // set its bounds.
        panel.setSize (expected.width, expected.height);

        EXPECT_EQ (panel.getBandFrame().getBounds(), Rect (0, 0, expected.width, expected.height));
        EXPECT_EQ (panel.getTypeBox().getBounds(), expected.type);
        EXPECT_EQ (panel.getQualityKnob().getBounds(), expected.quality);
        EXPECT_EQ (panel.getGainKnob().getBounds(), expected.gain);
        EXPECT_EQ (panel.getFrequencyKnob().getBounds(), expected.frequency);
        EXPECT_EQ (panel.getSoloButton().getBounds(), expected.solo);
        EXPECT_EQ (panel.getActiveButton().getBounds(), expected.active);
    }
}

// At the default size the solo button spans y 109 to 129 while the knob starts at 114. JUCE offers
// a click to the frontmost child first, so the buttons must come later in the order to receive
// clicks in the shared area.
TEST_F (EditorLayoutTest, PanelButtonsLieAboveTheFrequencyKnobTheyOverlap)
{
    auto& panel = *openEditor().getBandPanel (3);
    const juce::Component* expectedOrder[] { &panel.getBandFrame(), &panel.getTypeBox(), &panel.getFrequencyKnob(),
                                             &panel.getQualityKnob(), &panel.getGainKnob(), &panel.getSoloButton(),
                                             &panel.getActiveButton() };

    ASSERT_EQ (panel.getNumChildComponents(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (panel.getChildComponent (i), expectedOrder[i]) << "child " << i;
}

// Each button sits 3 px inside a square cell as wide as the bar is high: 35 gives a 29 px button
// every 35 px. At 90 px wide the third cell has only 20 px left, hence a width of 14, and the
// fourth has none, hence 0.
TEST_F (EditorLayoutTest, LinkButtonsAreSquaresFromTheLeftAtEveryWidth)
{
    // A bar of its own, without an editor, can take widths and heights that the editor's layout
    // would not give it.
    SocialButtons bar;

    struct Case { int width, height; Rect expected[SocialButtons::numLinks]; };
    const Case cases[] {
        { 894, 35, { { 3, 3, 29, 29 }, { 38, 3, 29, 29 }, { 73, 3, 29, 29 }, { 108, 3, 29, 29 } } },
        { 2984, 35, { { 3, 3, 29, 29 }, { 38, 3, 29, 29 }, { 73, 3, 29, 29 }, { 108, 3, 29, 29 } } },
        // Less than four squares: the last buttons take what is left, never a negative size.
        { 90, 35, { { 3, 3, 29, 29 }, { 38, 3, 29, 29 }, { 73, 3, 14, 29 }, { 93, 3, 0, 29 } } },
        { 100, 50, { { 3, 3, 44, 44 }, { 53, 3, 44, 44 }, { 103, 3, 0, 44 }, { 103, 3, 0, 44 } } },
    };

    for (const auto& c : cases)
    {
        bar.setSize (c.width, c.height);

        for (int i = 0; i < SocialButtons::numLinks; ++i)
            EXPECT_EQ (bar.getLinkButton (i)->getBounds(), c.expected[i]) << c.width << " x " << c.height << ", button " << i;
    }
}
