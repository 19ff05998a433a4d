/*
 * Runs three threads against one subject: the audio thread times each host call, the state thread
 * saves and restores, and the calling thread opens and closes the editor while turning the message
 * loop. Atomics in EditorState tell the audio thread what the editor is doing, which picks the
 * probe's tag before the call and the result list after it. The threads are joined before the
 * totals are copied into the result.
 */
#include "EditorCycleRun.h"

#include "AudioThreadProbe.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    // The host call under a name per editor state, so that an instruction count (callgrind's
    // inclusive cost of each) tells the three apart; noipa keeps the compiler from folding the
    // three identical functions into one.
    __attribute__ ((noinline, noipa)) void hostCallWithoutEditor (EditorCycleSubject& subject, juce::AudioBuffer<float>& buffer)
    {
        subject.process (buffer);
    }

    __attribute__ ((noinline, noipa)) void hostCallWithEditorOpen (EditorCycleSubject& subject, juce::AudioBuffer<float>& buffer)
    {
        subject.process (buffer);
    }

    __attribute__ ((noinline, noipa)) void hostCallWhileEditorOpensOrCloses (EditorCycleSubject& subject, juce::AudioBuffer<float>& buffer)
    {
        subject.process (buffer);
    }

    // What the message thread is doing with the editor; `changes` counts every step, so that a
    // block that saw it change knows it overlapped an open or a close.
    struct EditorState
    {
        std::atomic<std::uint64_t> changes { 0 };
        std::atomic<bool> busy { false }, open { false };

        // Brackets an open or a close together with end(); both run on the message thread while
        // the audio thread reads the fields.
        void begin()
        {
            busy = true;
            ++changes;
        }
        void end (bool isOpen)
        {
            open = isOpen;
            busy = false;
            ++changes;
        }
    };
}

EditorCycleRun::Result EditorCycleRun::run (EditorCycleSubject& subject, const Options& options)
{
    Result result;
    // Reserves room up front so that push_back on the audio thread need not allocate: 6 seconds
    // give 6 * 48000 / 256 = 1125 blocks, plus 1024 spare.
    const auto expectedBlocks = (size_t) (options.seconds * sampleRate / blockSize) + 1024;
    result.closed.reserve (expectedBlocks);
    result.open.reserve (expectedBlocks);
    result.overlapping.reserve (expectedBlocks);

    EditorState editor;
    std::atomic<bool> stop { false }, realTime { false };
    std::atomic<std::uint64_t> late { 0 }, restores { 0 };

    std::thread audio ([&]
                       {
        // As a host's audio thread: real-time priority where the system allows it, so that the
        // figures show waiting rather than the scheduler of a loaded machine.
        sched_param priority {};
        priority.sched_priority = 80;
        realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        double phase = 0.0;
        long block = 0;
        // 256 samples at 48 kHz last 5,333,333 ns, the time from one block to the next.
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
        auto next = Clock::now();

        while (! stop)
        {
            for (int i = 0; i < blockSize; ++i, phase += 0.0577)
                for (int c = 0; c < numChannels; ++c)
                    buffer.setSample (c, i, 0.25f * (float) (std::sin (phase) + std::sin (phase * 7.3)));

            // Outside the timed and probed stretch, so the cost of handing over automation is not
            // counted.
            subject.automate (block++);

            // Read before the tag is chosen, so that any step after this point shows as a
            // difference once the call is over.
            const auto changesBefore = editor.changes.load();
            const auto busyBefore = editor.busy.load();
            const auto tag = busyBefore ? editorOpeningOrClosing : editor.open.load() ? editorOpen : editorClosed;

            if (options.probe)
                AudioThreadProbe::arm (tag);

            const auto start = Clock::now();

            if (tag == editorOpen)
                hostCallWithEditorOpen (subject, buffer);
            else if (tag == editorClosed)
                hostCallWithoutEditor (subject, buffer);
            else
                hostCallWhileEditorOpensOrCloses (subject, buffer);

            const auto milliseconds = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

            if (options.probe)
                AudioThreadProbe::disarm();

            // The probe's tag is fixed when the block begins, but the duration is sorted with
            // hindsight: a block tagged editorClosed during which an open began goes to
            // overlapping. Comparing changes also catches an open or close that both began and
            // ended within the call, when busy reads false on both sides.
            if (busyBefore || editor.busy.load() || editor.changes.load() != changesBefore)
                result.overlapping.push_back (milliseconds);
            else if (tag == editorOpen)
                result.open.push_back (milliseconds);
            else
                result.closed.push_back (milliseconds);

            // Deadlines advance from the previous deadline, not from now, so after an overrun
            // sleep_until returns at once and the following blocks catch up.
            next += period;

            if (Clock::now() > next)
                ++late;

            std::this_thread::sleep_until (next);
        } });

    std::thread states;

    if (options.restorePeriodMs > 0)
    {
        states = std::thread ([&]
                              {
            while (! stop)
            {
                subject.saveAndRestore();
                ++restores;
                std::this_thread::sleep_for (std::chrono::milliseconds (options.restorePeriodMs));
            } });
    }

    const auto end = Clock::now() + std::chrono::milliseconds ((long long) (options.seconds * 1000.0));

    // Without the editor the message loop still has to turn for the whole run; the loop below then
    // finds the time used up.
    while (! options.withEditor && Clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (options.editorPeriodMs);

    // The time is checked only between cycles, so a cycle begun just before the end still runs
    // both of its periods.
    while (Clock::now() < end && ! result.editorFailed)
    {
        editor.begin();
        const auto opened = subject.openEditor();
        editor.end (opened);
        result.editorFailed = ! opened;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (options.editorPeriodMs);

        editor.begin();
        subject.closeEditor();
        editor.end (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (options.editorPeriodMs);
        ++result.editorCycles;
    }

    stop = true;
    // Once joined, the audio thread no longer writes to result, whose vectors have no lock.
    audio.join();

    // A restore through JUCE's hosting waits for the message thread: it keeps turning until the
    // state thread has seen the stop.
    if (states.joinable())
    {
        std::atomic<bool> joined { false };
        // The wait for the state thread moves to a helper thread, because a plain join here would
        // stop the message loop that a restore may be waiting for.
        std::thread joiner ([&]
                            { states.join(); joined = true; });

        while (! joined)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        joiner.join();
    }

    result.realTimePriority = realTime;
    result.lateBlocks = late;
    result.restores = restores;
    return result;
}

double EditorCycleRun::median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    // With an even count this is the upper of the two middle values: 4, 1, 3, 2 gives 3.
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

double EditorCycleRun::maximum (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}
