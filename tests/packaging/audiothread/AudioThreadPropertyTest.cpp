// The audio thread with the editor open, through the built VST3 in JUCE's VST3 hosting: the editor
// is opened and closed on a private Xvfb while automation arrives every block and a host thread
// restores states, and AudioThreadProbe watches the whole host call (JUCE's hosting, the VST3
// wrapper, the plug-in). The test fails when, inside that call,
// - any of our code takes a mutex, waits, writes to a descriptor or posts a message,
// - anything posts to the message queue or writes to a descriptor (the message thread's wake-up),
// - one of JUCE's parameter attachments runs (the editor's controls must not listen there),
// with the editor open or closed. What JUCE's wrapper and hosting still take is listed. Timings
// are no part of it (bench/editor measures those).
//
// Usage: SonavexAudioThreadPropertyTest <Sonavex.vst3 bundle> [seconds]

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>

#include "AudioThreadProbe.h"
#include "EditorCycleRun.h"
#include "EditorCycleSetup.h"
#include "HostedVst3Subject.h"
#include "ProbeReport.h"

namespace
{
    int failures = 0;

    void check (bool condition, const juce::String& what)
    {
        std::printf ("%s: %s\n", condition ? "ok" : "FAILED", what.toRawUTF8());
        failures += condition ? 0 : 1;
    }

    void print (const juce::StringArray& lines, const char* indent = "    ")
    {
        for (const auto& line : lines)
            std::printf ("%s%s\n", indent, line.toRawUTF8());
    }

    const char* describeTag (int tag)
    {
        switch (tag)
        {
            case EditorCycleRun::editorClosed: return "editor closed";
            case EditorCycleRun::editorOpen: return "editor open";
            default: return "editor opening or closing";
        }
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <Sonavex.vst3> [seconds]\n", argv[0]);
        return 2;
    }

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto seconds = argc > 2 && std::atof (argv[2]) > 0.0 ? std::atof (argv[2]) : 6.0;

    EditorCycleSetup setup;

    if (std::string problem; ! setup.prepare (problem))
    {
        std::printf ("FAILED: %s\n", problem.c_str());
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto subject = HostedVst3Subject::load (bundle, error);

    if (subject == nullptr)
    {
        std::printf ("FAILED: %s\n", error.toRawUTF8());
        return 1;
    }

    const auto subjectModule = HostedVst3Subject::getModuleFile (bundle).getFullPathName().toStdString();
    AudioThreadProbe::reset();

    EditorCycleRun::Options options;
    options.seconds = seconds;
    options.editorPeriodMs = 500;
    options.restorePeriodMs = 100;
    const auto result = EditorCycleRun::run (*subject, options);
    subject->closeEditor();

    // JUCE's VST3 component is where the host's call enters the plug-in.
    const auto report = ProbeReport::collect (subjectModule, { "juce::JuceVST3Component::" });

    std::printf ("%zu blocks with the editor open, %zu without, %zu overlapping an open or close; "
                 "%llu editor cycles, %llu restores\n",
                 result.open.size(), result.closed.size(), result.overlapping.size(),
                 (unsigned long long) result.editorCycles, (unsigned long long) result.restores);

    check (! result.editorFailed && result.editorCycles >= 2, "the hosted editor opened and closed again");
    check (result.open.size() > 100 && result.closed.size() > 100, "blocks ran with the editor open and without");
    check (AudioThreadProbe::getNumDroppedEvents() == 0, "the probe kept every distinct stack");
    // JUCE's wrapper takes the processor's callback lock in every process(): proof that the probe
    // sees inside the host call.
    check (report.count (AudioThreadProbe::Kind::mutexLock, EditorCycleRun::editorOpen) >= result.open.size(),
           "the probe saw the wrapper's callback lock in every block");

    for (const auto tag : { EditorCycleRun::editorOpen, EditorCycleRun::editorClosed, EditorCycleRun::editorOpeningOrClosing })
    {
        const juce::String when (describeTag (tag));
        std::printf ("%s: %llu mutex locks (%llu of them waited), %llu futex calls, %llu semaphore posts, "
                     "%llu writes; %llu voluntary and %llu involuntary context switches; %llu page faults\n",
                     when.toRawUTF8(),
                     (unsigned long long) report.count (AudioThreadProbe::Kind::mutexLock, tag),
                     (unsigned long long) report.count (AudioThreadProbe::Kind::contendedMutexLock, tag),
                     (unsigned long long) report.count (AudioThreadProbe::Kind::futexCall, tag),
                     (unsigned long long) report.count (AudioThreadProbe::Kind::semaphorePost, tag),
                     (unsigned long long) report.count (AudioThreadProbe::Kind::write, tag),
                     (unsigned long long) AudioThreadProbe::getVoluntarySwitches (tag),
                     (unsigned long long) AudioThreadProbe::getInvoluntarySwitches (tag),
                     (unsigned long long) AudioThreadProbe::getPageFaults (tag));

        check (report.countOurs (tag) == 0, when + ": none of our code takes a lock, waits, posts or writes"
                                                + " (it woke the analysers " + juce::String ((juce::int64) report.countOurWakes (tag)) + " times)");
        check (report.countMessagePosts (tag) == 0, when + ": nothing posts to the message queue or writes to a descriptor");
        check (report.countInAttachments (tag) == 0, when + ": no parameter attachment runs on the audio thread");
        std::printf ("  what the frameworks did (%s):\n", when.toRawUTF8());
        print (report.summariseTheFrameworks (tag));
    }

    if (failures > 0)
    {
        std::printf ("every distinct stack:\n");
        print (report.describe (-1, 10));
    }

    std::printf ("%s\n", failures == 0 ? "passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
