// sonavex-snapshot: the editor as a picture, for sonavex-render --snapshot (see EditorSnapshot).
// Usage: sonavex-snapshot --input IN.wav --png OUT.png [--rendered OUT.wav] [--state FILE]
//                         [--parameters FILE]

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <cstdio>

#include "tools/NoDefaultDisplay.h"
#include "tools/EditorSnapshot.h"

// Exits with 0 when the picture is written, 1 when making it failed and 2 for a bad command line.
// SnapshotRequest::run() reads this output: on failure it passes on the text after "error: ", and
// on success it reports the line printed last, so both forms must be kept.
int main (int argc, char* argv[])
{
    // Started by sonavex-render: an interrupted render tool takes its helper with it.
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);

    keepOffTheDefaultDisplay();

    const juce::ScopedJuceInitialiser_GUI juce;   // this thread is the message thread

    EditorSnapshot::Request request;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // Takes arguments in pairs and stops before a lone last one, which the parity test below
    // catches: "--input a.wav --png" makes argc 4, and an even argc means an option without its
    // value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        const auto file = cwd.getChildFile (juce::String::fromUTF8 (argv[i + 1]));

        if (option == "--input")            request.input = file;
        else if (option == "--png")         request.png = file;
        else if (option == "--rendered")    request.rendered = file;
        else if (option == "--state")       request.state = file;
        else if (option == "--parameters")  request.parameters = file;
        else
        {
            std::fprintf (stderr, "sonavex-snapshot: error: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }

    if (argc % 2 == 0 || request.input == juce::File() || request.png == juce::File())
    {
        std::fprintf (stderr, "usage: sonavex-snapshot --input IN.wav --png OUT.png [--rendered OUT.wav]"
                              " [--state FILE] [--parameters FILE]\n");
        return 2;
    }

    double mismatchDb = 0.0;

    if (auto written = EditorSnapshot::write (request, mismatchDb); written.failed())
    {
        std::fprintf (stderr, "sonavex-snapshot: error: %s\n", written.getErrorMessage().toRawUTF8());
        return 1;
    }

    std::printf ("wrote %s", request.png.getFullPathName().toRawUTF8());

    // NaN leaves the comparison out of the line. Otherwise -120.0 dB prints "that of" and -40.0 dB
    // "NOT that of"; the exit code is 0 either way.
    if (! std::isnan (mismatchDb))
        std::printf (" (its output spectrum is %s the rendered output: difference %.1f dB)",
                     mismatchDb < -90.0 ? "that of" : "NOT that of", mismatchDb);

    std::printf ("\n");
    return 0;
}
