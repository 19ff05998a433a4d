// The editor's life on a processor: change messages, state restores while it is open, and many
// open/close cycles while a host thread keeps processing audio.

#include "tests/editor/EditorFixture.h"

#include <cstdlib>
#include <thread>

namespace
{
    // A host's audio thread: processes 512-sample blocks of a loud sine under the processor's
    // callback lock, as the plug-in wrappers do, about one block a millisecond.
    class HostAudioThread : public juce::Thread
    {
    public:
        explicit HostAudioThread (juce::AudioProcessor& p) : juce::Thread ("test host audio"), processor (p) {}
        ~HostAudioThread() override { stopThread (2000); }

        void run() override
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (! threadShouldExit())
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.0577)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, 0.5f * (float) std::sin (phase));

                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }

                ++blocks;
                wait (1);
            }
        }

        std::atomic<int> blocks { 0 };

    private:
        juce::AudioProcessor& processor;
    };

    juce::MemoryBlock stateWithEditorSize (juce::Point<int> size)
    {
        SonavexAudioProcessor saved;
        saved.setEditorSize (size);
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        return state;
    }

    // A host restoring, on a worker thread of its own, a state that holds an editor size.
    void restoreOnAWorkerThread (juce::AudioProcessor& processor, juce::Point<int> editorSize)
    {
        const auto state = stateWithEditorSize (editorSize);
        std::thread worker ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
        worker.join();
    }

    // Restored editor sizes and what an open editor makes of them within its limits.
    struct RestoredSize { juce::Point<int> restored, expected; };
    const RestoredSize restoredSizes[] { { { 1200, 700 }, { 1200, 700 } }, { { 4000, 300 }, { 2990, 450 } } };

    // A processor whose createEditor first runs a hook: the framework calls it while it holds the
    // processor's active-editor lock, as it does for the whole of the editor's construction.
    class ProcessorWithEditorHook : public SonavexAudioProcessor
    {
    public:
        juce::AudioProcessorEditor* createEditor() override
        {
            if (whileBuildingEditor)
                whileBuildingEditor();

            return SonavexAudioProcessor::createEditor();
        }

        std::function<void()> whileBuildingEditor;
    };

    // A processor whose createEditor, called by the framework under its active-editor lock, holds
    // that lock until released (or 5 s), and builds no editor.
    class ProcessorHoldingTheEditorLock : public SonavexAudioProcessor
    {
    public:
        juce::AudioProcessorEditor* createEditor() override
        {
            holding = true;
            released.wait (5000);
            holding = false;
            return nullptr;
        }

        std::atomic<bool> holding { false };
        juce::WaitableEvent released;
    };

    int cyclesFromEnvironment (int fallback)
    {
        const auto* text = std::getenv ("SONAVEX_EDITOR_CYCLES");
        return text != nullptr && std::atoi (text) > 0 ? std::atoi (text) : fallback;
    }
}

class EditorLifecycleTest : public EditorFixture {};

TEST_F (EditorLifecycleTest, CreateEditorGivesTheSonavexEditor)
{
    EXPECT_TRUE (processor->hasEditor());
    auto& e = openEditor();
    EXPECT_EQ (processor->getActiveEditor(), &e);
    EXPECT_EQ (e.getWidth(), 900);
    EXPECT_EQ (e.getHeight(), 500);

    // Off the desktop the context waits: it attaches once the window shows.
    EXPECT_FALSE (e.getOpenGLContext().isAttached());
}

TEST_F (EditorLifecycleTest, ChangeMessageRebuildsTheCurvesForThePlot)
{
    processor->prepareToPlay (48000.0, 512);
    auto& e = openEditor();
    pumpMessages (20);

    const auto before = panelCurveBounds (e, 3);
    automate (Processor::getGainParameterID (3), 8.0f);    // +18 dB peak at 1 kHz
    ASSERT_TRUE (pumpUntil ([&] { return panelCurveBounds (e, 3) != before; }));

    // A +18 dB peak rises above the centre line, and stays inside the plot (+24 dB is its top).
    const auto plot = e.getPlotArea().toFloat();
    const auto after = panelCurveBounds (e, 3);
    EXPECT_LT (after.getY(), plot.getCentreY() - 0.5f * plot.getHeight() * 0.5f);
    EXPECT_GE (after.getY(), plot.getY());
    EXPECT_NEAR (after.getX(), plot.getX() + 1.0f, 0.01f) << "band curves lie one pixel right of the plot's left edge";
    EXPECT_NEAR (overallCurveBounds (e).getX(), plot.getX(), 0.01f);
}

TEST_F (EditorLifecycleTest, RestoringAStateResizesTheOpenEditorAtOnce)
{
    auto& e = openEditor();

    const auto state = stateWithEditorSize ({ 1200, 700 });
    processor->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (e.getWidth(), 1200);
    EXPECT_EQ (e.getHeight(), 700);
    EXPECT_EQ (e.getPlotArea().getHeight(), 700 - 350 - 47) << "laid out for the new size";
    EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1200, 700));
}

TEST_F (EditorLifecycleTest, RestoredForeignSizeIsClampedInTheOpenEditorAndStored)
{
    struct Case { juce::Point<int> initial, restored, expected; };
    const Case cases[] {
        { { 900, 500 },   { 4000, 2000 },  { 2990, 1800 } },
        { { 900, 500 },   { 700, 400 },    { 800, 450 } },
        { { 900, 500 },   { -50, 100000 }, { 800, 1800 } },
        // The clamped size equals the open size: the editor is not resized, and still the
        // processor must not keep the foreign size.
        { { 2990, 1800 }, { 5000, 5000 },  { 2990, 1800 } },
        { { 800, 450 },   { 1, 1 },        { 800, 450 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.restored.toString());
        processor->setEditorSize (c.initial);
        auto& e = openEditor();

        const auto state = stateWithEditorSize (c.restored);
        processor->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_EQ (e.getWidth(), c.expected.x);
        EXPECT_EQ (e.getHeight(), c.expected.y);
        EXPECT_EQ (processor->getEditorSize(), c.expected);

        // And that is what the next save stores.
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        Processor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (reloaded.getEditorSize(), c.expected);

        closeEditor();
    }
}

TEST_F (EditorLifecycleTest, OpenAndCloseManyTimesWhileProcessing)
{
    processor->prepareToPlay (48000.0, 512);
    HostAudioThread host (*processor);
    host.startThread();

    const auto cycles = cyclesFromEnvironment (20);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        auto& e = openEditor();
        e.setSize (800 + 10 * (cycle % 20), 450 + 5 * (cycle % 20));

        // While the editor exists the analysers are fed and report new spectra.
        ASSERT_TRUE (pollUntil ([&] { return processor->checkAnalysersForNewData(); }, 5000));
        pumpMessages (5);

        closeEditor();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }

    // Once closed, nothing is fed any more. The analyser threads first finish what is already in
    // their FIFOs; an absence can only be shown over a stretch of time: after a quiet 300 ms
    // (the threads wake at least every 100 ms), a further half second of audio brings nothing.
    const auto quietFor = [&] (int milliseconds)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (juce::Time::getMillisecondCounter() - start < (juce::uint32) milliseconds)
        {
            if (processor->checkAnalysersForNewData())
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    };

    ASSERT_TRUE (pollUntil ([&] { return quietFor (300); }, 10000));
    const auto blocksBefore = host.blocks.load();
    EXPECT_TRUE (quietFor (500));
    EXPECT_GT (host.blocks.load() - blocksBefore, 20) << "the host kept processing";

    host.stopThread (2000);
    processor->releaseResources();
}

TEST_F (EditorLifecycleTest, ClosedEditorLeavesNoListenerBehind)
{
    openEditor();
    closeEditor();

    // A change message after the editor went must reach no one.
    automate (Processor::getFrequencyParameterID (2), 700.0f);
    pumpMessages (30);
}

// The host's audio thread never waits for the message thread building the editor: processBlock
// asks no framework lock. Proven with a latch: while the message thread is inside the editor's
// construction (holding the active-editor lock), the audio thread must get through blocks.
TEST_F (EditorLifecycleTest, ProcessingGoesOnWhileTheEditorIsBeingBuilt)
{
    auto* hooked = new ProcessorWithEditorHook();
    processor.reset (hooked);
    processor->prepareToPlay (48000.0, 512);
    HostAudioThread host (*processor);
    host.startThread();
    ASSERT_TRUE (pollUntil ([&] { return host.blocks.load() > 0; }));

    bool processedWhileBuilding = false;
    hooked->whileBuildingEditor = [&]
    {
        const auto start = host.blocks.load();
        processedWhileBuilding = pollUntil ([&] { return host.blocks.load() >= start + 10; }, 3000);
    };

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        openEditor();
        EXPECT_TRUE (processedWhileBuilding) << "processBlock waited for the editor's construction, cycle " << cycle;
        EXPECT_TRUE (processor->isEditorOpen());
        closeEditor();
        EXPECT_FALSE (processor->isEditorOpen());
    }

    host.stopThread (2000);
}

// A restore on a host's worker thread stores the size at once but leaves the open editor to the
// message thread, which gives it the size (clamped to its limits) shortly after.
TEST_F (EditorLifecycleTest, RestoreOnAWorkerThreadResizesTheEditorOnTheMessageThread)
{
    for (const auto& c : restoredSizes)
    {
        SCOPED_TRACE (c.restored.toString());
        processor->setEditorSize ({ 900, 500 });
        auto& e = openEditor();
        restoreOnAWorkerThread (*processor, c.restored);

        EXPECT_EQ (e.getBounds().getWidth(), 900) << "not resized from the worker";

        // Nor from inside a parameter callback on the message thread (under the parameter's
        // listener lock): only the poll and the editor's timer resize.
        automate (Processor::outputParameterID, 0.5f);
        EXPECT_EQ (e.getBounds().getWidth(), 900) << "not resized from a parameter callback";

        ASSERT_TRUE (pumpUntil ([&] { return e.getWidth() == c.expected.x && e.getHeight() == c.expected.y; }, 2000));
        EXPECT_EQ (processor->getEditorSize(), c.expected);
        closeEditor();
    }
}

// Automation on the audio thread reaches the editor's curves with its next refresh at the latest.
TEST_F (EditorLifecycleTest, AutomationOnTheAudioThreadReachesTheCurvesOnTheMessageThread)
{
    processor->prepareToPlay (48000.0, 512);
    auto& e = openEditor();
    pumpMessages (20);
    const auto before = panelCurveBounds (e, 2);

    std::thread audio ([&] { automate (Processor::getGainParameterID (2), 8.0f); });
    audio.join();

    EXPECT_EQ (panelCurveBounds (e, 2), before);
    ASSERT_TRUE (pumpUntil ([&] { return panelCurveBounds (e, 2) != before; }, 2000));
    EXPECT_LT (panelCurveBounds (e, 2).getY(), before.getY()) << "a +18 dB peak rises";
}

// The editor's constructor reads the stored size and sets it; a host's worker may restore a state
// in between. The editor's own setSize after the restore (which stores the size it was given) must
// not undo the restore: the restored size is the one a save holds at once, and the one the editor
// gets (within its limits) and the processor keeps once the message thread applies it.
TEST_F (EditorLifecycleTest, RestoreOnAWorkerThreadWinsOverTheEditorsOwnLaterSetSize)
{
    for (const auto& c : restoredSizes)
    {
        SCOPED_TRACE (c.restored.toString());
        processor->setEditorSize ({ 900, 500 });
        auto& e = openEditor();
        restoreOnAWorkerThread (*processor, c.restored);

        e.setSize (1000, 600);
        EXPECT_EQ (processor->getEditorSize(), c.restored) << "what a save made now stores";

        processor->flushPendingUpdates();
        EXPECT_EQ (e.getWidth(), c.expected.x);
        EXPECT_EQ (e.getHeight(), c.expected.y);
        EXPECT_EQ (processor->getEditorSize(), c.expected);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        const auto editorNode = juce::ValueTree::readFromData (saved.getData(), saved.getSize()).getChildWithName ("editor");
        EXPECT_EQ ((int) editorNode.getProperty ("size-x"), c.expected.x);
        EXPECT_EQ ((int) editorNode.getProperty ("size-y"), c.expected.y);
        closeEditor();
    }
}

// Nothing the processor runs on the message thread - a parameter callback (under the parameter's
// listener lock), a restore, its poll, a solo click - takes the framework's active-editor lock:
// the message thread holds that lock while it builds an editor, whose attachments take the
// parameters' listener locks; with the two on different threads that order is a deadlock. Proven
// with the lock held on another thread (inside createEditorIfNeeded) while a restored size waits.
TEST_F (EditorLifecycleTest, MessageThreadWorkNeverWaitsForTheActiveEditorLock)
{
    auto* holder = new ProcessorHoldingTheEditorLock();
    processor.reset (holder);
    processor->prepareToPlay (48000.0, 512);

    const auto state = stateWithEditorSize ({ 1200, 700 });
    std::thread worker ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    worker.join();

    std::thread lockHolder ([&] { processor->createEditorIfNeeded(); });
    ASSERT_TRUE (pollUntil ([&] { return holder->holding.load(); }, 5000));

    struct Step { const char* name; std::function<void()> run; };
    const Step steps[] {
        { "a parameter change", [&] { automate (Processor::getFrequencyParameterID (2), 700.0f); } },
        { "an output change", [&] { automate (Processor::outputParameterID, 0.5f); } },
        { "a restore", [&] { processor->setStateInformation (state.getData(), (int) state.getSize()); } },
        { "the poll", [&] { processor->flushPendingUpdates(); } },
        { "a solo click", [&] { processor->setSoloedBand (2); } },
    };

    for (const auto& step : steps)
    {
        step.run();
        EXPECT_TRUE (holder->holding.load()) << step.name << " waited for the active-editor lock";
    }

    holder->released.signal();
    lockHolder.join();
    EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1200, 700));
}
