// The plot's axis mappings and its mouse interaction: hover, drag, double click, type menu.

#include "PlotTestsFixture.h"

#include <vector>

namespace
{
using Editor = SonavexAudioProcessorEditor;
using Processor = SonavexAudioProcessor;

//==================================================================================================
// Mappings. Gains are linear; the vertical ones use top 0 and bottom 100 so that results read as
// percentages of the height from the top.
struct MappingCase
{
    const char* name;
    std::function<float()> evaluate;
    float expected;
    float tolerance;
};

const float plus24 = std::pow (10.0f, 1.2f);
const float minus24 = 1.0f / plus24;

const std::vector<MappingCase> mappingCases {
    { "20 Hz at the left edge",          [] { return ResponsePlot::frequencyToX (20.0f); },     0.0f,     1.0e-6f },
    { "640 Hz in the middle",            [] { return ResponsePlot::frequencyToX (640.0f); },    0.5f,     1.0e-6f },
    { "20000 Hz short of the edge",      [] { return ResponsePlot::frequencyToX (20000.0f); },  0.99658f, 1.0e-5f },
    { "20480 Hz at the right edge",      [] { return ResponsePlot::frequencyToX (20480.0f); },  1.0f,     1.0e-6f },
    { "below 20 Hz left of the plot",    [] { return ResponsePlot::frequencyToX (10.0f); },     -0.1f,    1.0e-6f },
    { "left edge is 20 Hz",              [] { return ResponsePlot::xToFrequency (0.0f); },      20.0f,    1.0e-4f },
    { "middle is 640 Hz",                [] { return ResponsePlot::xToFrequency (0.5f); },      640.0f,   1.0e-3f },
    { "right edge is 20480 Hz",          [] { return ResponsePlot::xToFrequency (1.0f); },      20480.0f, 1.0e-2f },
    { "0 dB at the centre",              [] { return ResponsePlot::gainToY (1.0f, 0.0f, 100.0f); },     50.0f,  1.0e-4f },
    { "+24 dB at the top",               [] { return ResponsePlot::gainToY (plus24, 0.0f, 100.0f); },   0.0f,   1.0e-4f },
    { "-24 dB at the bottom",            [] { return ResponsePlot::gainToY (minus24, 0.0f, 100.0f); },  100.0f, 1.0e-4f },
    { "+12 dB at a quarter",             [] { return ResponsePlot::gainToY (std::pow (10.0f, 0.6f), 0.0f, 100.0f); }, 25.0f, 1.0e-3f },
    { "-40 dB raised to the bottom",     [] { return ResponsePlot::gainToY (0.01f, 0.0f, 100.0f); },    100.0f, 0.0f },
    { "zero gain on the bottom",         [] { return ResponsePlot::gainToY (0.0f, 0.0f, 100.0f); },     100.0f, 0.0f },
    { "negative gain on the bottom",     [] { return ResponsePlot::gainToY (-1.0f, 0.0f, 100.0f); },    100.0f, 0.0f },
    { "+40 dB above the top, unclamped", [] { return ResponsePlot::gainToY (100.0f, 0.0f, 100.0f); },   -100.0f / 3.0f, 1.0e-3f },
    { "top is +24 dB",                   [] { return ResponsePlot::yToGain (0.0f, 0.0f, 100.0f); },     plus24, 1.0e-4f },
    { "centre is 0 dB",                  [] { return ResponsePlot::yToGain (50.0f, 0.0f, 100.0f); },    1.0f,   1.0e-6f },
    { "just above the bottom",           [] { return ResponsePlot::yToGain (99.0f, 0.0f, 100.0f); },    std::pow (10.0f, -23.52f / 20.0f), 1.0e-5f },
    { "bottom edge is 0",                [] { return ResponsePlot::yToGain (100.0f, 0.0f, 100.0f); },   0.0f,   0.0f },
    { "below the bottom is 0",           [] { return ResponsePlot::yToGain (130.0f, 0.0f, 100.0f); },   0.0f,   0.0f },
    { "above the top beyond +24 dB",     [] { return ResponsePlot::yToGain (-25.0f, 0.0f, 100.0f); },   std::pow (10.0f, 1.8f), 1.0e-3f },
    { "on a real plot: 203 px high",     [] { return ResponsePlot::gainToY (1.0f, 6.0f, 209.0f); },     107.5f, 1.0e-4f },
};

TEST (PlotMappings, TableOfValues)
{
    for (const auto& c : mappingCases)
        EXPECT_NEAR (c.evaluate(), c.expected, c.tolerance) << c.name;
}

TEST (PlotMappings, FrequencyAndGainRoundTrip)
{
    for (auto hz : { 20.0f, 31.5f, 250.0f, 1000.0f, 12000.0f, 20000.0f })
        EXPECT_NEAR (ResponsePlot::xToFrequency (ResponsePlot::frequencyToX (hz)), hz, hz * 1.0e-5f) << hz;

    for (auto dB : { -23.0f, -6.0f, 0.0f, 3.0f, 24.0f })
    {
        const auto gain = juce::Decibels::decibelsToGain (dB);
        EXPECT_NEAR (ResponsePlot::yToGain (ResponsePlot::gainToY (gain, 6.0f, 209.0f), 6.0f, 209.0f), gain, gain * 1.0e-4f) << dB;
    }
}

//==================================================================================================
// Hover. The default Low Mids band (2) is a peak at 500 Hz; at +6 dB its handle is off the centre.
class PlotHover : public PlotFixture
{
protected:
    static constexpr size_t band = 2;

    void SetUp() override
    {
        PlotFixture::SetUp();
        setBand (band, 500.0f, 6.0f);
    }

    bool cursorIs (juce::MouseCursor::StandardCursorType type) const { return plotComponent().getMouseCursor() == type; }
};

TEST_F (PlotHover, OnTheHandleTheDragWillSetFrequencyAndGain)
{
    hover (handleOf (band) + juce::Point<float> (3.5f, -3.5f));

    EXPECT_EQ (draggedBand(), (int) band);
    EXPECT_TRUE (dragAdjustsGain());
    EXPECT_TRUE (cursorIs (juce::MouseCursor::UpDownLeftRightResizeCursor));
}

TEST_F (PlotHover, OnTheColumnOnlyTheDragWillSetFrequency)
{
    for (auto dy : { -4.0f, 4.0f, -60.0f, 60.0f })
    {
        hover (handleOf (band) + juce::Point<float> (-3.5f, dy));

        EXPECT_EQ (draggedBand(), (int) band) << dy;
        EXPECT_FALSE (dragAdjustsGain()) << dy;
        EXPECT_TRUE (cursorIs (juce::MouseCursor::LeftRightResizeCursor)) << dy;
    }
}

TEST_F (PlotHover, OffEveryColumnOrOutsideThePlotSelectsNothing)
{
    const auto handle = handleOf (band);
    const std::vector<juce::Point<float>> misses {
        handle + juce::Point<float> (4.0f, 0.0f),                  // 4 px is outside the column
        handle + juce::Point<float> (-4.0f, 0.0f),
        { handle.x, (float) plot().getBottom() },                  // bottom edge is outside
        { handle.x, (float) plot().getY() - 1.0f },
        { handle.x, (float) plot().getBottom() + 20.0f },          // over the band strip
    };

    for (const auto& p : misses)
    {
        hover (handle);
        ASSERT_EQ (draggedBand(), (int) band);

        hover (p);
        EXPECT_EQ (draggedBand(), -1) << p.toString();
        EXPECT_FALSE (dragAdjustsGain()) << p.toString();
        EXPECT_TRUE (cursorIs (juce::MouseCursor::NormalCursor)) << p.toString();
    }
}

// The editor's own surface (here its branding area) lies outside the plot component: a move
// there reaches the editor, which ends the plot's hover as a move off the plot would.
TEST_F (PlotHover, AMoveOverTheEditorsOwnSurfaceEndsTheHover)
{
    hover (handleOf (band));
    ASSERT_EQ (draggedBand(), (int) band);
    for (auto* child : editor->getChildren())
        ASSERT_FALSE (child->getBounds().contains (editor->getBrandingArea().getCentre())) << child->getName();

    editor->mouseMove (mouseEvent (editor->getBrandingArea().getCentre().toFloat()));
    EXPECT_EQ (draggedBand(), -1);
    EXPECT_FALSE (dragAdjustsGain());
    EXPECT_TRUE (cursorIs (juce::MouseCursor::NormalCursor));
}

TEST_F (PlotHover, TheLowestBandOnTheLeftEdgeIsHitOnlyFromInside)
{
    hover ({ (float) plot().getX(), yOfGainDb (0.0f) });
    EXPECT_EQ (draggedBand(), 0);
    EXPECT_TRUE (dragAdjustsGain());

    hover ({ (float) plot().getX() - 1.0f, yOfGainDb (0.0f) });
    EXPECT_EQ (draggedBand(), -1);
}

//==================================================================================================
// Drag: a hover picks the band and decides whether the gain follows; the knobs limit the values.
struct DragCase
{
    const char* name;
    bool startOnHandle;
    float toHz;            // where the pointer goes, horizontally
    float toY;             // as a fraction of the plot height from its top; may lie outside
    float expectedHz;
    float expectedGainDb;  // the band starts at +6 dB
};

const std::vector<DragCase> dragCases {
    { "handle: frequency and gain",          true,  2000.0f,  0.25f,  2000.0f,  12.0f },
    { "handle: to the centre is 0 dB",       true,  300.0f,   0.5f,   300.0f,   0.0f },
    { "column: frequency only",              false, 2000.0f,  0.9f,   2000.0f,  6.0f },
    { "handle: below the bottom is -24 dB",  true,  800.0f,   1.3f,   800.0f,   -24.0f },
    { "handle: above the top is +24 dB",     true,  800.0f,   -0.4f,  800.0f,   24.0f },
    { "handle: past the right edge 20 kHz",  true,  30000.0f, 0.5f,   20000.0f, 0.0f },
    { "column: left of 20 Hz is 20 Hz",      false, 10.0f,    0.5f,   20.0f,    6.0f },
};

TEST_F (PlotHover, DragMovesTheHoveredBandWithinTheKnobLimits)
{
    for (const auto& c : dragCases)
    {
        setBand (band, 500.0f, 6.0f);
        const auto start = handleOf (band) + juce::Point<float> (1.0f, c.startOnHandle ? 1.0f : 30.0f);
        const juce::Point<float> to { xOfFrequency (c.toHz), (float) plot().getY() + c.toY * (float) plot().getHeight() };

        hover (start);
        drag (start, to);

        EXPECT_NEAR (frequencyOf (band), c.expectedHz, 1.0f) << c.name;
        EXPECT_NEAR (gainDbOf (band), c.expectedGainDb, 0.02f) << c.name;
        EXPECT_NEAR (processor->getBand (band)->frequency, c.expectedHz, 1.0f) << c.name << ": the band record follows";
    }
}

TEST_F (PlotHover, DragChangesOnlyTheHoveredBand)
{
    const auto start = handleOf (band);
    hover (start);
    drag (start, { xOfFrequency (3000.0f), yOfGainDb (-12.0f) });
    ASSERT_NEAR (frequencyOf (band), 3000.0f, 1.0f);

    const std::vector<std::pair<size_t, float>> untouched { { 0, 20.0f }, { 1, 250.0f }, { 3, 1000.0f },
                                                            { 4, 5000.0f }, { 5, 12000.0f } };
    for (const auto& [other, hz] : untouched)
    {
        EXPECT_FLOAT_EQ (frequencyOf (other), hz) << other;
        EXPECT_NEAR (gainDbOf (other), 0.0f, 1.0e-3f) << other;
    }
}

TEST_F (PlotHover, APressWithoutAHoverSelectsNothing)
{
    // Straight onto the handle with the button down: no move came first, so nothing is dragged.
    drag (handleOf (band), { xOfFrequency (4000.0f), yOfGainDb (-10.0f) });
    EXPECT_NEAR (frequencyOf (band), 500.0f, 0.5f);
    EXPECT_NEAR (gainDbOf (band), 6.0f, 0.02f);

    // A hover away from every column clears the selection for the next drag as well.
    hover (handleOf (band));
    hover ({ xOfFrequency (700.0f), yOfGainDb (0.0f) });
    drag (handleOf (band), { xOfFrequency (4000.0f), yOfGainDb (-10.0f) });
    EXPECT_NEAR (frequencyOf (band), 500.0f, 0.5f);
}

TEST_F (PlotHover, DragOnABandWhoseTypeIgnoresGainStillSetsItsGain)
{
    // Band 0 is a high pass: the gain knob is disabled, the parameter exists all the same.
    const auto start = handleOf (0) + juce::Point<float> (1.0f, 0.0f);
    hover (start);
    ASSERT_TRUE (dragAdjustsGain());

    drag (start, { xOfFrequency (40.0f), yOfGainDb (9.0f) });
    EXPECT_NEAR (frequencyOf (0), 40.0f, 1.0f);
    EXPECT_NEAR (gainDbOf (0), 9.0f, 0.02f);
}

//==================================================================================================
// Two bands within 4 px: Low Mids (2) at 500 Hz and High Mids (3) at 510 Hz, 2.5 px apart.
class PlotCloseBands : public PlotFixture
{
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        setBand (2, 500.0f, 0.0f);
        setBand (3, 510.0f, 0.0f);
        between = { (xOfFrequency (500.0f) + xOfFrequency (510.0f)) * 0.5f, yOfGainDb (0.0f) };
    }

    juce::Point<float> between;
};

TEST_F (PlotCloseBands, HoverAndDragActOnTheLowerIndex)
{
    hover (between);
    EXPECT_EQ (draggedBand(), 2);

    drag (between, { xOfFrequency (1500.0f), yOfGainDb (3.0f) });
    EXPECT_NEAR (frequencyOf (2), 1500.0f, 1.0f);
    EXPECT_NEAR (gainDbOf (2), 3.0f, 0.02f);
    EXPECT_NEAR (frequencyOf (3), 510.0f, 0.5f);
    EXPECT_NEAR (gainDbOf (3), 0.0f, 1.0e-3f);
}

TEST_F (PlotCloseBands, DoubleClickSwitchesEveryBandUnderThePointer)
{
    // The vertical position does not matter for a double click.
    const auto p = between.withY ((float) plot().getY() + 10.0f);

    doubleClick (p);
    EXPECT_FALSE (isActive (2));
    EXPECT_FALSE (isActive (3));
    EXPECT_FALSE (processor->getBand (2)->active);
    EXPECT_TRUE (isActive (1));
    EXPECT_TRUE (isActive (4));

    doubleClick (p);
    EXPECT_TRUE (isActive (2));
    EXPECT_TRUE (isActive (3));
}

TEST_F (PlotCloseBands, DoubleClickOutsideThePlotOrOffTheColumnsChangesNothing)
{
    doubleClick (between.withY ((float) plot().getBottom() + 5.0f));
    doubleClick ({ xOfFrequency (700.0f), yOfGainDb (0.0f) });

    for (size_t i = 0; i < Processor::numBands; ++i)
        EXPECT_TRUE (isActive (i)) << i;
}

TEST_F (PlotCloseBands, DoubleClickTellsTheHost)
{
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> changes;
    } host;

    processor->addListener (&host);
    doubleClick (between);
    processor->removeListener (&host);

    ASSERT_EQ (host.changes.size(), 2u);
    EXPECT_EQ (host.changes[0].first, parameter (Processor::getActiveParameterID (2)).getParameterIndex());
    EXPECT_EQ (host.changes[1].first, parameter (Processor::getActiveParameterID (3)).getParameterIndex());
    EXPECT_EQ (host.changes[0].second, 0.0f);
}

//==================================================================================================
// The filter-type menu. A test look-and-feel puts popup menus inside their target component
// instead of a desktop window, so the menu is a child of the plot and needs no display.
class InlineMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override
    {
        return options.getTargetComponent();
    }
};

class PlotTypeMenu : public PlotCloseBands
{
protected:
    void SetUp() override
    {
        // A menu places itself within the display under its target; without an X server there
        // is none, so the test lends the desktop one (the list is public for the native code).
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

        if (displays.displays.isEmpty())
        {
            juce::Displays::Display screen;
            screen.isMain = true;
            screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
            screen.scale = 1.0;
            screen.dpi = 96.0;
            displays.displays.add (screen);
        }

        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        PlotCloseBands::SetUp();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        PlotCloseBands::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // The open menu's window: the plot's child that the plot did not make itself.
    juce::Component* openMenu() const
    {
        for (auto* child : plotComponent().getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return child;

        return nullptr;
    }

    // Walks the highlight down to the item with `id` (items are in ID order) and triggers it.
    void choose (int id)
    {
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);

        for (int i = 0; i < id; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    void dismiss()
    {
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }

    InlineMenuLookAndFeel lookAndFeel;
};

TEST_F (PlotTypeMenu, ListsEveryTypeWithTheBandsOwnTicked)
{
    automate (Processor::getTypeParameterID (3), (float) Notch);
    rightClick (between);   // Low Mids (2, a peak) is the first band hit

    ASSERT_NE (openMenu(), nullptr);
    const auto names = Processor::getFilterTypeNames();
    std::vector<int> ids, ticked;

    for (juce::PopupMenu::MenuItemIterator it (plotComponent().getFilterTypeMenu()); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.text, names[item.itemID - 1]) << item.itemID;
        EXPECT_TRUE (item.isEnabled) << item.itemID;
        ids.push_back (item.itemID);

        if (item.isTicked)
            ticked.push_back (item.itemID);
    }

    EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    EXPECT_EQ (ticked, std::vector<int> { Peak + 1 });
}

TEST_F (PlotTypeMenu, IsRefilledForTheBandUnderTheNextClick)
{
    rightClick (between);
    dismiss();
    flushMessages();

    rightClick (handleOf (5));   // Highest: a low pass
    std::vector<int> ticked;

    for (juce::PopupMenu::MenuItemIterator it (plotComponent().getFilterTypeMenu()); it.next();)
        if (it.getItem().isTicked)
            ticked.push_back (it.getItem().itemID);

    EXPECT_EQ (ticked, std::vector<int> { LowPass + 1 });
}

TEST_F (PlotTypeMenu, ChoosingAnItemSetsTheBandsType)
{
    rightClick (between);
    choose (HighShelf + 1);

    EXPECT_TRUE (pumpUntil ([&] { return typeOf (2) == HighShelf; }));
    EXPECT_EQ (processor->getBand (2)->type, HighShelf);
    EXPECT_EQ (editor->getBandPanel (2)->getTypeBox().getSelectedId(), HighShelf + 1);
    EXPECT_EQ (typeOf (3), Peak);
}

TEST_F (PlotTypeMenu, DismissingChangesNothing)
{
    rightClick (between);
    dismiss();
    flushMessages();

    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_EQ (typeOf (2), Peak);
}

TEST_F (PlotTypeMenu, OnlyAPopupClickOnAColumnInsideThePlotOpensIt)
{
    press (between, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (openMenu(), nullptr);

    rightClick ({ xOfFrequency (700.0f), yOfGainDb (0.0f) });
    EXPECT_EQ (openMenu(), nullptr);

    rightClick (between.withY ((float) plot().getBottom() + 3.0f));
    EXPECT_EQ (openMenu(), nullptr);

    rightClick (between.withY ((float) plot().getY() + 2.0f));   // any height on the column
    EXPECT_NE (openMenu(), nullptr);
}

TEST_F (PlotTypeMenu, AChoiceDeliveredAfterTheEditorClosedChangesNothing)
{
    rightClick (between);
    choose (LowPass + 1);   // the callback is queued, not yet run

    editor.reset();
    flushMessages();

    EXPECT_EQ (typeOf (2), Peak);
    EXPECT_EQ (processor->getBand (2)->type, Peak);
}

TEST_F (PlotTypeMenu, ClosingTheEditorWithTheMenuOpenChangesNothing)
{
    rightClick (between);
    ASSERT_NE (openMenu(), nullptr);

    editor.reset();
    flushMessages();

    EXPECT_EQ (typeOf (2), Peak);
}
} // namespace
