// The band panels: how they look, which controls each filter type enables, and how the type box,
// the knobs and the two buttons reach the parameters, the processor and the host.

#include "tests/editor/EditorFixture.h"

#include <atomic>
#include <thread>

namespace
{
    // Counts the host notifications of one parameter, as a host's automation recorder sees them.
    struct HostListener : public juce::AudioProcessorListener
    {
        // The listener compares only the index, so one built with -1 (no such parameter) counts
        // nothing; the test that uses it checks the index first.
        explicit HostListener (int index) : watchedIndex (index) {}

        // Runs on whichever thread changes the parameter, possibly not the test's own, which is
        // why the fields it writes are atomic.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
        {
            if (index == watchedIndex)
            {
                // The value is stored before the count goes up, so a waiter that sees a count
                // above 0 also reads the value that came with that change or a later one.
                lastValue = newValue;
                ++changes;
            }
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        const int watchedIndex;
        std::atomic<int> changes { 0 };
        // Normalised values lie between 0 and 1, so -1 cannot be mistaken for a delivered 0
        // (switched off).
        std::atomic<float> lastValue { -1.0f };
    };

    // Looks a parameter up by its string ID and returns the index that host notifications carry,
    // or -1 when no parameter has that ID. Parameters of a type without an ID are passed over by
    // the cast.
    int parameterIndex (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withID != nullptr && withID->paramID == id)
                return p->getParameterIndex();

        return -1;
    }
}

// Each test starts with a prepared processor and an editor already open on it, so the test bodies
// go straight to the panels.
class BandEditorTest : public EditorFixture
{
protected:
    // Dereferences the pointer unchecked, so the index must belong to a band that has a panel: 0
    // to 5 here.
    BandEditor& panel (int index) { return *editor->getBandPanel (index); }

    // Prepared, as a host has it before it shows the editor: an unprepared processor designs no
    // filters and so sends no change messages (its band fields still follow the parameters).
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, 512);
        openEditor();
    }
};

TEST_F (BandEditorTest, FramesShowBandNamesInBandColours)
{
    const char* names[] { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" };
    const juce::uint32 colours[] { 0xff0000ff, 0xffa52a2a, 0xff008000, 0xffff7f50, 0xffffa500, 0xffff0000 };

    for (int i = 0; i < 6; ++i)
    {
        auto& frame = panel (i).getBandFrame();
        EXPECT_EQ (frame.getText(), names[i]);
        EXPECT_EQ (frame.getTextLabelPosition().getFlags(), juce::Justification::centred);
        EXPECT_EQ (frame.findColour (juce::GroupComponent::outlineColourId).getARGB(), colours[i]) << names[i];
        EXPECT_EQ (frame.findColour (juce::GroupComponent::textColourId).getARGB(), colours[i]) << names[i];
    }
}

TEST_F (BandEditorTest, PanelForAnIndexBeyondTheBandsShowsTheFallbacks)
{
    // Six is one past the last band. The panel is built straight on the processor, outside the
    // editor, and as a local it is destroyed before the fixture's processor.
    BandEditor stray (6, *processor);
    EXPECT_EQ (stray.getBandFrame().getText(), "unknown");
    EXPECT_EQ (stray.getBandFrame().findColour (juce::GroupComponent::outlineColourId).getARGB(), 0xffc0c0c0u);
}

TEST_F (BandEditorTest, TypeBoxListsTheTwelveTypesWithIdsFromOne)
{
    const auto names = Processor::getFilterTypeNames();
    auto& box = panel (2).getTypeBox();

    ASSERT_EQ (box.getNumItems(), 12);

    for (int i = 0; i < 12; ++i)
    {
        // A combo box reports ID 0 when nothing is selected, so the IDs are the filter type values
        // shifted by one. Code that reads or sets a selection has to apply the same shift, as Peak
        // + 1 does below.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), names[i]);
    }

    EXPECT_EQ (box.getSelectedId(), Peak + 1);
    EXPECT_EQ (panel (0).getTypeBox().getSelectedId(), HighPass + 1);
}

TEST_F (BandEditorTest, KnobsAreRotaryWithTheValueBelowAndTheirTooltips)
{
    struct Knob { juce::Slider* slider; const char* tooltip; };

    for (int i = 0; i < 6; ++i)
    {
        // The output knob belongs to the editor and not to a panel; it is in this list to be held
        // to the same style and text box size, and is simply checked again on each pass.
        for (const auto& knob : { Knob { &panel (i).getFrequencyKnob(), "Filter's frequency" },
                                  Knob { &panel (i).getQualityKnob(), "Filter's steepness (Quality)" },
                                  Knob { &panel (i).getGainKnob(), "Filter's gain" },
                                  Knob { &editor->getOutputGainSlider(), "Overall Gain" } })
        {
            EXPECT_EQ (knob.slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << knob.tooltip;
            EXPECT_EQ (knob.slider->getTextBoxPosition(), juce::Slider::TextBoxBelow) << knob.tooltip;
            EXPECT_EQ (knob.slider->getTextBoxWidth(), 80) << knob.tooltip;
            EXPECT_EQ (knob.slider->getTextBoxHeight(), 20) << knob.tooltip;
            EXPECT_EQ (knob.slider->getTooltip(), knob.tooltip);
        }
    }

    EXPECT_EQ (panel (0).getSoloButton().getTooltip(), "Listen only through this filter (solo)");
    EXPECT_EQ (panel (0).getActiveButton().getTooltip(), "Activate or deactivate this filter");
    EXPECT_EQ (editor->getOutputGroup().getText(), "Output");
}

TEST_F (BandEditorTest, ButtonsToggleInTheirOnColours)
{
    auto& p = panel (1);
    EXPECT_EQ (p.getSoloButton().getButtonText(), "S");
    EXPECT_EQ (p.getActiveButton().getButtonText(), "A");
    EXPECT_TRUE (p.getSoloButton().getClickingTogglesState());
    EXPECT_TRUE (p.getActiveButton().getClickingTogglesState());
    EXPECT_EQ (p.getSoloButton().findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffffff00u);
    EXPECT_EQ (p.getActiveButton().findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff008000u);
    EXPECT_TRUE (p.getActiveButton().getToggleState());
    EXPECT_FALSE (p.getSoloButton().getToggleState());
}

TEST_F (BandEditorTest, EnabledKnobsFollowTheFilterType)
{
    // The type is a plain int so that the table can also hold values outside the enum: 12 is one
    // past the last type and -1 lies below the first. Both must fall back to everything enabled.
    // Note that the two shelves differ: the low shelf has no quality, the high shelf has.
    struct Case { int type; bool quality, gain; };
    const Case cases[] {
        { NoFilter, true, true },      { HighPass, true, false },    { HighPass1st, false, false },
        { LowShelf, false, true },     { BandPass, true, false },    { AllPass, false, false },
        { AllPass1st, false, false },  { Notch, true, false },       { Peak, true, true },
        { HighShelf, true, true },     { LowPass1st, false, false }, { LowPass, true, false },
        { 12, true, true },            { -1, true, true },
    };

    auto& p = panel (3);

    for (const auto& c : cases)
    {
        // Start from the opposite so that every case proves both directions.
        p.getQualityKnob().setEnabled (! c.quality);
        p.getGainKnob().setEnabled (! c.gain);
        // Frequency applies to every type in the table, so it starts disabled each time and must
        // come back on.
        p.getFrequencyKnob().setEnabled (false);

        // Called directly, so neither the parameter nor a change message is involved; the band in
        // the processor keeps its own type throughout the loop.
        p.enableControlsForType ((FilterType) c.type);

        EXPECT_TRUE (p.getFrequencyKnob().isEnabled()) << "type " << c.type;
        EXPECT_EQ (p.getQualityKnob().isEnabled(), c.quality) << "type " << c.type;
        EXPECT_EQ (p.getGainKnob().isEnabled(), c.gain) << "type " << c.type;
    }
}

TEST_F (BandEditorTest, DefaultBandsOpenWithTheirTypesControls)
{
    // The test pumps no messages of its own before these checks: the knobs must already match the
    // band types once the editor has been opened.
    EXPECT_FALSE (panel (1).getQualityKnob().isEnabled());    // Low: low shelf
    EXPECT_TRUE (panel (1).getGainKnob().isEnabled());
    EXPECT_TRUE (panel (4).getQualityKnob().isEnabled());     // High: high shelf
    EXPECT_TRUE (panel (4).getGainKnob().isEnabled());
    EXPECT_TRUE (panel (0).getQualityKnob().isEnabled());     // Lowest: high pass
    EXPECT_FALSE (panel (0).getGainKnob().isEnabled());
}

TEST_F (BandEditorTest, TypeChangeEnablesControlsOnlyOnTheChangeMessage)
{
    auto& p = panel (3);   // High Mids, a peak: everything enabled

    // The synchronous notification runs the box's listeners inside this call, so the parameter and
    // the band's type are new when it returns, while the knobs still wait for the message loop.
    p.getTypeBox().setSelectedId (LowPass1st + 1, juce::sendNotificationSync);
    ASSERT_EQ (processor->getBand (3)->type, LowPass1st) << "the attachment writes the parameter at once";
    EXPECT_TRUE (p.getQualityKnob().isEnabled()) << "no change message has been delivered yet";
    EXPECT_TRUE (p.getGainKnob().isEnabled());

    // Pumping delivers the change message. Both knobs must go off, since a first-order low pass
    // has neither quality nor gain.
    EXPECT_TRUE (pumpUntil ([&] { return ! p.getQualityKnob().isEnabled() && ! p.getGainKnob().isEnabled(); }));

    p.getTypeBox().setSelectedId (Peak + 1, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return p.getQualityKnob().isEnabled() && p.getGainKnob().isEnabled(); }));
    EXPECT_EQ (processor->getBand (3)->type, Peak);
}

TEST_F (BandEditorTest, SoloIsExclusiveAndAClickOnTheSoloedBandClearsIt)
{
    // triggerClick only posts the click, so nothing has happened until messages are pumped; hence
    // the wait after each one.
    panel (4).getSoloButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return processor->isBandSoloed (4); }));

    panel (2).getSoloButton().triggerClick();
    // Waits for the processor and for the previously soloed button as well, because the new solo
    // state has to travel back to the other panels before their buttons can be compared.
    ASSERT_TRUE (pumpUntil ([&] { return processor->isBandSoloed (2) && ! panel (4).getSoloButton().getToggleState(); }));

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (panel (i).getSoloButton().getToggleState(), i == 2) << "panel " << i;

    panel (2).getSoloButton().triggerClick();
    // Asking for band -1 is how the processor is asked whether no band is soloed.
    ASSERT_TRUE (pumpUntil ([&] { return processor->isBandSoloed (-1); }));
    pumpMessages (20);

    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (panel (i).getSoloButton().getToggleState()) << "panel " << i;
}

TEST_F (BandEditorTest, ShowingTheSoloStateDoesNotClick)
{
    panel (1).showSoloState (true);
    // A click caused by showing the state could arrive late, as a message; pumping gives it the
    // chance to show up before the solo state is checked.
    pumpMessages (20);

    EXPECT_TRUE (panel (1).getSoloButton().getToggleState());
    EXPECT_TRUE (processor->isBandSoloed (-1)) << "showSoloState must not reach buttonClicked";
}

TEST_F (BandEditorTest, SwitchingABandOffReachesParameterBandAndHost)
{
    const auto id = Processor::getActiveParameterID (5);
    HostListener host (parameterIndex (*processor, id));
    // With an index of -1 the listener would match nothing and the wait below would just time out,
    // so a wrong ID is reported here instead.
    ASSERT_GE (host.watchedIndex, 0);
    processor->addListener (&host);

    panel (5).getActiveButton().triggerClick();
    const auto notified = pumpUntil ([&] { return host.changes > 0; });
    // The listener is a local, and a failing ASSERT returns from the test at once. It is therefore
    // removed before the result of the wait is asserted; otherwise the processor would be left
    // with a dangling pointer.
    processor->removeListener (&host);

    ASSERT_TRUE (notified);
    EXPECT_FALSE (panel (5).getActiveButton().getToggleState());
    EXPECT_EQ (realValue (id), 0.0f);
    EXPECT_FALSE (processor->getBand (5)->active);
    EXPECT_EQ (host.lastValue.load(), 0.0f);
}

TEST_F (BandEditorTest, AutomationOfActiveTogglesTheButtonFromAHostThread)
{
    const auto id = Processor::getActiveParameterID (2);
    auto& button = panel (2).getActiveButton();
    ASSERT_TRUE (button.getToggleState());

    std::thread automation ([&] { automate (id, 0.0f); });
    // The join blocks the thread that pumps messages, so the automation call must finish without
    // waiting for that thread. The button is then updated by the pumping below.
    automation.join();
    EXPECT_TRUE (pumpUntil ([&] { return ! button.getToggleState(); }));

    std::thread automationBack ([&] { automate (id, 1.0f); });
    automationBack.join();
    EXPECT_TRUE (pumpUntil ([&] { return button.getToggleState(); }));
}

TEST_F (BandEditorTest, AutomationStillMovesADisabledKnob)
{
    auto& p = panel (0);   // Lowest, a high pass: gain disabled
    ASSERT_FALSE (p.getGainKnob().isEnabled());

    automate (Processor::getGainParameterID (0), 2.0f);
    // Disabling a slider stops the user's input but not values set by code, so the knob must still
    // follow the parameter. The small tolerance allows for the float parameter behind a double
    // slider.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (p.getGainKnob().getValue() - 2.0) < 0.001; }));
}

TEST_F (BandEditorTest, KnobMidTravelGivesTheMusicalMidPoints)
{
    // The expected value is in the parameter's real units, and gain is a linear factor: 1.0 reads
    // as 0.0 dB. A tolerance of 0 demands exactly 1000 for the frequency.
    struct Case { juce::Slider* knob; juce::String id; double expected, tolerance, skew; const char* text; };
    const Case cases[] {
        { &panel (3).getFrequencyKnob(), Processor::getFrequencyParameterID (3), 1000.0, 0.0,   0.2299, "1.00 kHz" },
        { &panel (3).getQualityKnob(),   Processor::getQualityParameterID (3),   1.0,    0.001, 0.2891, "1.0" },
        { &panel (3).getGainKnob(),      Processor::getGainParameterID (3),      1.0,    0.001, 0.2454, "0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The skew fixes where mid-travel lands: 0.5 to the power of 1 / skew, as a fraction of
        // the range. For the gain, 0.5^(1 / 0.2454) is about 0.059, so half a turn covers just the
        // lowest 6 % of the range.
        EXPECT_NEAR (c.knob->getSkewFactor(), c.skew, 0.0001);

        c.knob->setValue (c.knob->proportionOfLengthToValue (0.5), juce::sendNotificationSync);

        EXPECT_NEAR (c.knob->getValue(), c.expected, c.tolerance);
        // The parameter is stored as a normalised float, so the value read back may differ
        // slightly from the knob's double; the extra 1.0e-4 covers that rounding.
        EXPECT_NEAR (realValue (c.id), c.expected, c.tolerance + 1.0e-4);
        EXPECT_EQ (c.knob->getTextFromValue (c.knob->getValue()), c.text);

        // Only the knob's travel is skewed: the parameter keeps its linear normalisation.
        auto& p = parameter (c.id);
        const auto range = p.getNormalisableRange();
        // Had the skew reached the parameter too, its normalised value at mid-travel would be 0.5;
        // for the gain it must be about 0.059. Host automation therefore stays linear in the real
        // value.
        EXPECT_NEAR (p.getValue(), (realValue (c.id) - range.start) / (range.end - range.start), 1.0e-4);
    }
}

TEST_F (BandEditorTest, OutputKnobIsLinearFromZeroToTwo)
{
    auto& knob = editor->getOutputGainSlider();
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 2.0);
    // Without a skew, half the travel from 0 to 2 is 1.0, which is unity gain.
    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (0.5), 1.0);
    EXPECT_EQ (knob.getTextFromValue (1.0), "0.0 dB");

    // The synchronous notification reaches the parameter within the call, so the next line can
    // read it without pumping messages.
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (realValue (Processor::outputParameterID), 0.5f);
}
