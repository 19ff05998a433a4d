// The editor's own parameter attachments: what the controls take from their parameters (range,
// texts, default), how they follow automation (the editor's timer, never the automating thread),
// and how the user's edits reach the host (gestures as JUCE's attachments make them).

#include "tests/editor/EditorFixture.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // What a host sees of one parameter, in order: "begin", "value", "end".
    struct HostRecorder : public juce::AudioProcessorListener
    {
        explicit HostRecorder (int index) : watchedIndex (index) {}

        // The new value is dropped: the recorder keeps only the kind and order of the calls, and
        // the tests read the value from the parameter itself.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note (index, "value"); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note (index, "begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { note (index, "end"); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Hands over the events and leaves the list empty, so a second call returns only what came
        // in between.
        std::vector<std::string> take()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return std::exchange (events, {});
        }

    private:
        // The recorder is registered with the whole processor and so hears of every parameter; the
        // others are filtered out here.
        void note (int index, const char* what)
        {
            if (index != watchedIndex)
                return;

            // A notification may come on the thread that changes the parameter, while take() runs
            // on the test's thread.
            const std::lock_guard<std::mutex> lock (mutex);
            events.push_back (what);
        }

        const int watchedIndex;
        std::mutex mutex;
        std::vector<std::string> events;
    };

    using Events = std::vector<std::string>;
}

class ParameterAttachmentTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, 512);
        openEditor();
    }

    // The index must be that of an existing band, as the pointer is dereferenced unchecked. The
    // reference is good only while the editor stays open.
    BandEditor& panel (int index) { return *editor->getBandPanel (index); }

    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    // One bound control, as the tests reach it.
    struct Control
    {
        const char* name;
        juce::String id;
        std::function<float()> shown;              // the control's value in the parameter's unit
        std::function<void (float)> editAsTheUser; // one complete user edit
        float automated;                           // a value automation sets
    };

    // Builds the table of band 2's controls and the output knob. The functions hold references to
    // the open editor's controls, so they must not outlive it. The order matters: the gesture test
    // pairs its edits with these entries by position.
    std::vector<Control> controls()
    {
        auto& p = panel (2);
        // Capturing the reference parameter by reference binds to the slider itself, so the
        // returned function stays valid after this lambda has returned.
        const auto slider = [] (juce::Slider& s)
        { return [&s]
          { return (float) s.getValue(); }; };
        const auto drag = [] (juce::Slider& s)
        {
            return [&s] (float value)
            {
                // Announces the drag's start here and its end when it goes out of scope, which
                // puts the value set below between "begin" and "end".
                const juce::Slider::ScopedDragNotification gesture (s);
                s.setValue (value, juce::sendNotificationSync);
            };
        };

        // Item ids are the type plus one, because a JUCE combo box keeps id 0 for "nothing
        // selected". A click on the button toggles it, so the edit clicks only when the wanted
        // state differs from the shown one; otherwise asking for "on" twice would switch it off.
        return {
            { "type box", Processor::getTypeParameterID (2), [&p]
              { return (float) (p.getTypeBox().getSelectedId() - 1); },
              [&p] (float type)
              { p.getTypeBox().setSelectedId ((int) type + 1, juce::sendNotificationSync); },
              (float) Notch },
            { "frequency knob", Processor::getFrequencyParameterID (2), slider (p.getFrequencyKnob()), drag (p.getFrequencyKnob()), 3150.0f },
            { "quality knob", Processor::getQualityParameterID (2), slider (p.getQualityKnob()), drag (p.getQualityKnob()), 4.2f },
            { "gain knob", Processor::getGainParameterID (2), slider (p.getGainKnob()), drag (p.getGainKnob()), 3.5f },
            { "on/off button", Processor::getActiveParameterID (2), [&p]
              { return p.getActiveButton().getToggleState() ? 1.0f : 0.0f; },
              [&p] (float on)
              { if ((on >= 0.5f) != p.getActiveButton().getToggleState()) p.getActiveButton().triggerClick(); },
              0.0f },
            { "output knob", Processor::outputParameterID, slider (editor->getOutputGainSlider()), drag (editor->getOutputGainSlider()), 0.25f },
        };
    }
};

TEST_F (ParameterAttachmentTest, ControlsFollowAutomationFromAHostThreadOnTheNextTimerTick)
{
    // The ticks are the test's own.
    editor->stopTimer();

    for (const auto& control : controls())
    {
        SCOPED_TRACE (control.name);
        HostRecorder host (indexOf (control.id));
        processor->addListener (&host);

        // Read before the automation starts, so that any movement ahead of the tick shows up as a
        // difference.
        const auto before = control.shown();
        std::thread automation ([&]
                                { automate (control.id, control.automated); });
        // Once joined, the parameter holds its new value and no other thread of this test is
        // running, so the checks below cannot pass or fail by timing.
        automation.join();

        // Nothing of the editor ran on the automating thread, nor waits in the message queue.
        pumpMessages (10);
        EXPECT_EQ (control.shown(), before) << "the control moved before the editor's timer ran";

        editor->timerCallback();
        EXPECT_NEAR (control.shown(), realValue (control.id), 1.0e-3f);
        // The tolerance grows with the value, because the parameter may round to its interval:
        // 3150 allows about 3.15 either way, while 0 still allows 0.001.
        EXPECT_NEAR (control.shown(), control.automated, 1.0e-3f * std::abs (control.automated) + 1.0e-3f);

        // Showing the value writes nothing back.
        editor->timerCallback();
        pumpMessages (20);
        // The recorder lives on the stack of this loop pass, so it must be unregistered before the
        // pass ends.
        processor->removeListener (&host);
        // The single "value" is the automation's own. A second one, or a "begin", would mean that
        // the control had sent the shown value back to the host.
        EXPECT_EQ (host.take(), (Events { "value" }));
    }
}

TEST_F (ParameterAttachmentTest, EveryUserEditIsOneGestureAsJuceAttachmentsMakeIt)
{
    // In the order of controls(): type, frequency, quality, gain, on/off, output. The 0.0 for the
    // button needs band 2 to start switched on; were it off already, no click would be made and no
    // events recorded.
    const std::vector<float> edits { (float) HighShelf, 120.0f, 2.5f, 0.5f, 0.0f, 1.5f };
    auto all = controls();

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (all[i].name);
        HostRecorder host (indexOf (all[i].id));
        processor->addListener (&host);

        all[i].editAsTheUser (edits[i]);
        pumpMessages (20); // the button's click is delivered asynchronously
        processor->removeListener (&host);

        EXPECT_EQ (host.take(), (Events { "begin", "value", "end" }));
        EXPECT_NEAR (realValue (all[i].id), edits[i], 1.0e-3f);
        EXPECT_NEAR (all[i].shown(), edits[i], 1.0e-3f);
    }
}

TEST_F (ParameterAttachmentTest, APlotDragMovesTheKnobWithoutAGesture)
{
    HostRecorder host (indexOf (Processor::getFrequencyParameterID (4)));
    processor->addListener (&host);

    panel (4).setFrequency (7000.0);
    pumpMessages (20); // the knob tells its attachment asynchronously
    processor->removeListener (&host);

    EXPECT_EQ (host.take(), (Events { "value" }));
    EXPECT_FLOAT_EQ (realValue (Processor::getFrequencyParameterID (4)), 7000.0f);
}

TEST_F (ParameterAttachmentTest, APlotEditJustAfterAnAutomatedChangeStillReachesTheParameter)
{
    // The control still shows the value from before the automation (no tick in between); the
    // user moves it to exactly that value, which must reach the parameter all the same.
    struct Case
    {
        const char* name;
        juce::String id;
        float automated, edited;
        std::function<void()> edit;
    };
    auto& p = panel (1);
    const Case cases[] {
        { "frequency", Processor::getFrequencyParameterID (1), 600.0f, 250.0f, [&p]
          { p.setFrequency (250.0); } },
        { "gain", Processor::getGainParameterID (1), 2.0f, 1.0f, [&p]
          { p.setGain (1.0); } },
        { "type", Processor::getTypeParameterID (1), (float) Peak, (float) LowShelf, [&p]
          { p.selectTypeItem (LowShelf + 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Nothing here runs the message loop between the automation and the edit; a timer tick
        // there would update the control and the case would be lost. For the frequency, the
        // parameter goes to 600 while the knob stays at 250, so setting 250 is no change for the
        // knob and yet must bring the parameter back.
        automate (c.id, c.automated);
        c.edit();
        pumpMessages (20);
        EXPECT_NEAR (realValue (c.id), c.edited, 1.0e-3f);
    }
}

TEST_F (ParameterAttachmentTest, KnobsTakeTheParametersRangeTextsAndDefault)
{
    struct Case
    {
        juce::Slider* knob;
        juce::String id;
        const char* typed;
        float read;
    };
    // -6.0 dB is a gain of about 0.5012 and 6.0 dB one of about 1.995; the values expected are
    // those after rounding to each knob's interval.
    const Case cases[] {
        { &panel (0).getFrequencyKnob(), Processor::getFrequencyParameterID (0), "2.5 kHz", 2500.0f },
        { &panel (0).getQualityKnob(), Processor::getQualityParameterID (0), "3.3", 3.3f },
        { &panel (0).getGainKnob(), Processor::getGainParameterID (0), "-6.0 dB", 0.501f },
        { &editor->getOutputGainSlider(), Processor::outputParameterID, "6.0 dB", 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (c.id);
        const auto& range = p.getNormalisableRange();

        // The range is in floats and the knob in doubles, compared almost exactly: a knob given
        // 0.1 for an interval of 0.1f would fail, since 0.1f widens to about 0.1000000015.
        EXPECT_DOUBLE_EQ (c.knob->getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (c.knob->getMaximum(), range.end);
        EXPECT_DOUBLE_EQ (c.knob->getInterval(), range.interval);

        // Both ends and one value in between. The knob formats the real value but getText() takes
        // the normalised one, hence the conversion back.
        for (const auto value : { range.start, range.end, p.convertFrom0to1 (0.37f) })
            EXPECT_EQ (c.knob->getTextFromValue (value), p.getText (p.convertTo0to1 (value), 0)) << value;

        EXPECT_NEAR (c.knob->getValueFromText (c.typed), c.read, 1.0e-3); // on the parameter's interval

        // A double click returns the knob to the parameter's default.
        EXPECT_TRUE (c.knob->isDoubleClickReturnEnabled());
        // getDefaultValue() is normalised to 0..1, while the knob works in the parameter's own
        // unit.
        EXPECT_FLOAT_EQ ((float) c.knob->getDoubleClickReturnValue(), p.convertFrom0to1 (p.getDefaultValue()));
    }
}
