// Ends of life under load: a processor destroyed while its analyser threads still work through
// what the editor had them fed, and the editor opened and closed over and over while audio plays
// and parameters change from the audio thread and from a host thread. None of it may hang,
// crash or put a non-finite sample out. The second test used to deadlock: the audio thread
// (callback lock, then the active-editor lock), the message thread (active-editor lock while
// the editor's attachments take a parameter's listener lock) and a thread setting a parameter
// (listener lock, then the callback lock) closed a cycle.

#include "tests/editor/EditorFixture.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }

    // Sets a random parameter of the processor to a random value, as host automation does.
    void automateRandomParameter (juce::AudioProcessor& processor, juce::Random& random)
    {
        auto& parameters = processor.getParameters();

        if (auto* parameter = parameters[random.nextInt (parameters.size())])
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    // A host's audio thread. Each block it applies a parameter change first, outside the callback
    // lock, as the VST3 wrapper applies the automation it receives with process(); then it
    // processes the block under the callback lock. Block sizes run from 1 to twice the prepared
    // size, which a host may send without preparing again.
    class HostAudioThread : public juce::Thread
    {
    public:
        HostAudioThread (juce::AudioProcessor& p, int preparedBlockSize)
            : juce::Thread ("test host audio"), processor (p), largestBlock (2 * preparedBlockSize) {}

        ~HostAudioThread() override { stopThread (5000); }

        void run() override
        {
            juce::Random random (7);
            juce::AudioBuffer<float> buffer (2, largestBlock);
            juce::MidiBuffer midi;
            const int sizes[] { 1, 64, largestBlock / 2, largestBlock, 33 };

            for (int block = 0; ! threadShouldExit(); ++block)
            {
                buffer.setSize (2, sizes[block % 5], false, false, true);
                fillWithNoise (buffer, random);
                automateRandomParameter (processor, random);

                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }

                if (! allFinite (buffer))
                    ++nonFiniteBlocks;

                ++blocks;

                if (block % 8 == 0)
                    wait (1);
            }
        }

        std::atomic<int> blocks { 0 };
        std::atomic<int> nonFiniteBlocks { 0 };

    private:
        juce::AudioProcessor& processor;
        const int largestBlock;
    };

    // A host thread that automates parameters on its own (a control surface, a sequencer).
    class HostAutomationThread : public juce::Thread
    {
    public:
        explicit HostAutomationThread (juce::AudioProcessor& p) : juce::Thread ("test host automation"), processor (p) {}
        ~HostAutomationThread() override { stopThread (5000); }

        void run() override
        {
            juce::Random random (11);

            while (! threadShouldExit())
            {
                automateRandomParameter (processor, random);
                ++changes;

                if (changes % 4 == 0)
                    wait (1);
            }
        }

        std::atomic<int> changes { 0 };

    private:
        juce::AudioProcessor& processor;
    };

    // Ends the process with a message when the test has not finished in time: a deadlocked
    // thread could never be joined, and the test would otherwise only show as ctest's time-out.
    class HangGuard : public juce::Thread
    {
    public:
        HangGuard (const char* what, int limitMs) : juce::Thread ("test hang guard"), description (what), limit (limitMs)
        {
            startThread();
        }

        ~HangGuard() override
        {
            finished.signal();
            stopThread (1000);
        }

        void run() override
        {
            if (! finished.wait (limit))
            {
                std::fprintf (stderr, "HANG: %s did not finish within %d ms\n", description, limit);
                std::fflush (stderr);
                std::abort();
            }
        }

    private:
        const char* description;
        const int limit;
        juce::WaitableEvent finished;
    };

    // Sanitizer builds run several times slower.
   #if defined (SONAVEX_SANITIZER)
    constexpr int hangLimitMs = 120000;
   #else
    constexpr int hangLimitMs = 30000;
   #endif
}

class EditorTeardownTest : public EditorFixture {};

TEST_F (EditorTeardownTest, ProcessorDestroyedWhileItsAnalysersWorkEndsPromptly)
{
    const HangGuard guard ("destroying processors with busy analysers", hangLimitMs);
    closeEditor();
    processor.reset();

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto busy = std::make_unique<Processor>();
        busy->prepareToPlay (96000.0, 512);
        std::unique_ptr<juce::AudioProcessorEditor> window (busy->createEditorIfNeeded());

        // Audio plays while the window is open: the analysers get frames to transform.
        {
            HostAudioThread audio (*busy, 512);
            audio.startThread();
            ASSERT_TRUE (pollUntil ([&] { return busy->checkAnalysersForNewData() && audio.blocks > 200; }, 10000));
        }

        // The host closes the window and destroys the plug-in at once, with up to a FIFO's worth
        // of audio still waiting for the analysers.
        window.reset();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        busy.reset();
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;

        // Each analyser thread gets 1000 ms to stop before JUCE kills it: stopping must be
        // well inside that, so no thread is ever killed.
        EXPECT_LT (took, 500.0) << "destruction waited on the analyser threads";
        pumpMessages (5);
    }
}

TEST_F (EditorTeardownTest, EditorOpensAndClosesWhileAudioPlaysAndTwoThreadsChangeParameters)
{
    const HangGuard guard ("opening and closing the editor under audio and automation", hangLimitMs);
    constexpr int preparedBlockSize = 512;
    processor->prepareToPlay (48000.0, preparedBlockSize);

    HostAudioThread audio (*processor, preparedBlockSize);
    HostAutomationThread automation (*processor);
    audio.startThread();
    automation.startThread();

    constexpr int cycles = 25;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        const auto blocksBefore = audio.blocks.load();
        auto& e = openEditor();
        EXPECT_EQ (processor->getActiveEditor(), &e);

        // The message thread keeps running with the editor open: change messages, the analyser
        // timer, attachments following the automation.
        ASSERT_TRUE (pumpUntil ([&] { return audio.blocks.load() > blocksBefore + 20; }, 10000)) << "audio stalled";
        pumpMessages (cycle % 3 == 0 ? 40 : 5);

        closeEditor();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
        pumpMessages (cycle % 2);
    }

    audio.stopThread (5000);
    automation.stopThread (5000);

    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0);
    EXPECT_GT (automation.changes.load(), cycles);
    processor->releaseResources();
    pumpMessages (20);
}
