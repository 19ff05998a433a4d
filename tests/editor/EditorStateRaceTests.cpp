// A host thread saving and restoring the state while the message thread moves the editor's
// controls. Under ThreadSanitizer (scripts/sanitize.sh tsan) any data race between the two fails
// the run - the parameter state once wrote an undo manager from both; in every build the controls
// must show a state restored on the host thread after one timer tick.

#include "tests/editor/EditorFixture.h"

#include <atomic>
#include <thread>

namespace
{
    // A state saved by a processor of its own, with band 3's controls away from the defaults.
    juce::MemoryBlock stateWithBand3Changed()
    {
        SonavexAudioProcessor saved;
        auto& state = saved.getParameterState();
        const auto set = [&] (const juce::String& id, float real)
        {
            auto* p = state.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (real));
        };

        set (SonavexAudioProcessor::getTypeParameterID (3), (float) BandPass);
        set (SonavexAudioProcessor::getFrequencyParameterID (3), 4321.0f);
        set (SonavexAudioProcessor::getQualityParameterID (3), 2.5f);
        set (SonavexAudioProcessor::getGainParameterID (3), 0.5f);
        set (SonavexAudioProcessor::getActiveParameterID (3), 0.0f);
        set (SonavexAudioProcessor::outputParameterID, 1.5f);

        juce::MemoryBlock bytes;
        saved.getStateInformation (bytes);
        return bytes;
    }
}

class EditorStateRaceTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, 512);
        openEditor();
    }

    // The message thread as a user drives it: a type choice, clicks on "A" and "S", knob drags.
    void changeControls (int round)
    {
        auto& panel = *editor->getBandPanel (round % 6);
        panel.getTypeBox().setSelectedId (1 + round % 12, juce::sendNotificationSync);

        for (auto* knob : { &panel.getFrequencyKnob(), &panel.getQualityKnob(), &panel.getGainKnob(),
                            &editor->getOutputGainSlider() })
        {
            const juce::Slider::ScopedDragNotification gesture (*knob);
            knob->setValue (knob->proportionOfLengthToValue ((round % 10) * 0.1), juce::sendNotificationSync);
        }

        panel.getActiveButton().triggerClick();

        if (round % 5 == 0)
            panel.getSoloButton().triggerClick();
    }
};

TEST_F (EditorStateRaceTest, HostThreadSavesAndRestoresWhileTheMessageThreadChangesControls)
{
    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };

    std::thread host ([&]
                      {
        while (! stop)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            ++restores;
            std::this_thread::yield();
        } });

    // Until the host thread has restored often enough, and the editor's timer has run meanwhile.
    for (int round = 0; round < 300 || restores < 100; ++round)
    {
        changeControls (round);
        pumpMessages (round % 10 == 0 ? 40 : 1);
        ASSERT_LT (round, 100000) << "the host thread made no progress";
    }

    stop = true;
    host.join();
    pumpMessages (20);

    // Then a restore on the host thread reaches every control of band 3 with one tick.
    const auto state = stateWithBand3Changed();
    std::thread restore ([&]
                         { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    restore.join();
    editor->timerCallback();

    auto& panel = *editor->getBandPanel (3);
    EXPECT_EQ (panel.getTypeBox().getSelectedId(), BandPass + 1);
    EXPECT_NEAR (panel.getFrequencyKnob().getValue(), 4321.0, 0.5);
    EXPECT_NEAR (panel.getQualityKnob().getValue(), 2.5, 1.0e-3);
    EXPECT_NEAR (panel.getGainKnob().getValue(), 0.5, 1.0e-3);
    EXPECT_FALSE (panel.getActiveButton().getToggleState());
    EXPECT_NEAR (editor->getOutputGainSlider().getValue(), 1.5, 1.0e-3);
}
