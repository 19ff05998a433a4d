// What the open editor costs the audio thread: a host's life in real time (EditorCycleRun) - 48 kHz,
// 256-sample stereo blocks paced by the clock, automation every block, the editor opened on a
// private Xvfb and closed again every 300 ms, the state saved and restored every 50 ms on a host
// thread - with the host call timed per block and sorted by what the editor did meanwhile. A
// second, shorter run counts what the audio thread does inside the host call (AudioThreadProbe):
// mutex locks and those that waited, futex calls, semaphore posts, writes, context switches, and
// whose code made them. Timings are no test: the machine is shared; compare within one run.
//
// Two programs share this main(): SonavexEditorStallBench drives the processor linked in, as the
// plug-in wrappers call it; SonavexVst3EditorStallBench the built VST3 through JUCE's hosting.
//
// Usage: SonavexEditorStallBench [--seconds S] [--count-seconds C] [--no-editor]
//        SonavexVst3EditorStallBench [--seconds S] [--count-seconds C] [--no-editor] <Sonavex.vst3>
// --no-editor keeps the editor closed: the reference for instruction counts, where callgrind's
// inclusive cost of hostCallWithEditorOpen / hostCallWithoutEditor (EditorCycleRun.cpp) per call
// compares the two, e.g. valgrind --tool=callgrind --toggle-collect='*hostCall*' <program> ...

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "AudioThreadProbe.h"
#include "EditorCycleRun.h"
#include "EditorCycleSetup.h"
#include "ProbeReport.h"
#include "StallBenchSubject.h"

namespace
{
    double percentile (std::vector<double> values, double fraction)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[(size_t) (fraction * (double) (values.size() - 1))];
    }

    void printTimes (const EditorCycleRun::Result& result)
    {
        using Run = EditorCycleRun;
        const auto medianOpen = Run::median (result.open) * 1000.0;
        const auto medianClosed = Run::median (result.closed) * 1000.0;
        const auto longestClosed = Run::maximum (result.closed);
        const auto longestOverlapping = Run::maximum (result.overlapping);

        std::printf ("  blocks: %zu with the editor open, %zu closed, %zu overlapping an open or close; "
                     "%llu editor cycles, %llu restores, %llu blocks late\n",
                     result.open.size(), result.closed.size(), result.overlapping.size(),
                     (unsigned long long) result.editorCycles, (unsigned long long) result.restores,
                     (unsigned long long) result.lateBlocks);
        std::printf ("  median host call:  editor open %7.1f us, closed %7.1f us: %.2fx (goal <= 1.2x)\n",
                     medianOpen, medianClosed, medianClosed > 0.0 ? medianOpen / medianClosed : 0.0);
        std::printf ("  longest host call: overlapping an open or close %.3f ms, editor closed %.3f ms: "
                     "%+.3f ms (goal <= +0.5 ms); editor open %.3f ms\n",
                     longestOverlapping, longestClosed, longestOverlapping - longestClosed, Run::maximum (result.open));
        std::printf ("  99.9th percentile: open %.3f ms, closed %.3f ms, overlapping %.3f ms\n",
                     percentile (result.open, 0.999), percentile (result.closed, 0.999),
                     percentile (result.overlapping, 0.999));
    }

    void printCounts (const ProbeReport& report)
    {
        using Kind = AudioThreadProbe::Kind;
        const char* names[] { "editor closed", "editor open", "editor opening or closing" };

        for (int tag = 0; tag < 3; ++tag)
        {
            std::printf ("  %s: %llu mutex locks (%llu waited), %llu try-locks, %llu futex calls, %llu semaphore posts, "
                         "%llu writes, %llu voluntary / %llu involuntary context switches, %llu page faults; ours: %llu (and %llu wakes of the analysers)\n",
                         names[tag],
                         (unsigned long long) report.count (Kind::mutexLock, tag),
                         (unsigned long long) report.count (Kind::contendedMutexLock, tag),
                         (unsigned long long) report.count (Kind::mutexTryLock, tag),
                         (unsigned long long) report.count (Kind::futexCall, tag),
                         (unsigned long long) report.count (Kind::semaphorePost, tag),
                         (unsigned long long) report.count (Kind::write, tag),
                         (unsigned long long) AudioThreadProbe::getVoluntarySwitches (tag),
                         (unsigned long long) AudioThreadProbe::getInvoluntarySwitches (tag),
                         (unsigned long long) AudioThreadProbe::getPageFaults (tag),
                         (unsigned long long) report.countOurs (tag),
                         (unsigned long long) report.countOurWakes (tag));

            for (const auto& line : report.summariseTheFrameworks (tag))
                std::printf ("      %s\n", line.toRawUTF8());
        }

        // Our code's locks, waits and writes, posts to the message queue and JUCE's attachments
        // (none of which may run there), by their innermost frames; wakes of the analysers aside.
        std::map<std::string, std::uint64_t> forbidden;

        for (const auto& stack : report.getStacks())
        {
            if ((! stack.ours || stack.kind == Kind::semaphorePost) && ! stack.postsMessage && ! stack.inAttachment)
                continue;

            std::string line = AudioThreadProbe::getName (stack.kind) + std::string (":");

            for (size_t f = 0; f < stack.frames.size() && f < 6; ++f)
                line += (f == 0 ? " " : " <- ") + ProbeReport::qualifiedName (stack.frames[f].function);

            forbidden[line] += stack.count;
        }

        for (const auto& [line, count] : forbidden)
            std::printf ("  ours, a post or an attachment: %llu x %s\n", (unsigned long long) count, line.c_str());
    }
}

int main (int argc, char** argv)
{
    double seconds = 20.0, countSeconds = 6.0;
    bool withEditor = true;
    juce::StringArray rest;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (argument == "--count-seconds" && i + 1 < argc)
            countSeconds = std::atof (argv[++i]);
        else if (argument == "--no-editor")
            withEditor = false;
        else
            rest.add (argument);
    }

    EditorCycleSetup setup;

    if (std::string problem; ! setup.prepare (problem))
    {
        std::fprintf (stderr, "%s\n", problem.c_str());
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::String error;
    auto made = StallBenchSubject::make (rest, error);

    if (made.subject == nullptr)
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    EditorCycleRun::Options options;
    options.seconds = seconds;
    options.probe = false;
    options.withEditor = withEditor;

    std::printf ("%s: 48 kHz, 256-sample blocks in real time, automation every block, the editor opened "
                 "and closed every %d ms, a save and restore every %d ms on a host thread\n",
                 made.name.toRawUTF8(), options.editorPeriodMs, options.restorePeriodMs);

    const auto timed = EditorCycleRun::run (*made.subject, options);
    std::printf ("timing run, %.0f s%s:\n", seconds, timed.realTimePriority ? "" : " (audio thread at normal priority: no SCHED_FIFO here)");
    printTimes (timed);

    if (countSeconds > 0.0)
    {
        options.seconds = countSeconds;
        options.probe = true;
        AudioThreadProbe::reset();
        const auto counted = EditorCycleRun::run (*made.subject, options);
        const auto report = ProbeReport::collect (made.module, made.boundaries);
        std::printf ("counting run, %.0f s (AudioThreadProbe inside the host call; %zu / %zu / %zu blocks):\n",
                     countSeconds, counted.closed.size(), counted.open.size(), counted.overlapping.size());
        printCounts (report);
    }

    made.subject->closeEditor();
    return timed.editorFailed ? 1 : 0;
}
