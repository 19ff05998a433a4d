#pragma once

#include <cstdint>
#include <vector>

#include "EditorCycleSubject.h"

// A host's life with an open editor, in real time: an audio thread processes 256-sample stereo
// blocks at 48 kHz paced by the clock, with automation every block; the message thread (the
// caller) opens the editor, keeps it open for a period, closes it and keeps it closed for as long;
// a host thread saves and restores the state every so often. Every block's host call is timed
// and sorted by what the editor did meanwhile, and AudioThreadProbe counts inside it, tagged by
// the editor's state when the block began (see `Tag`).
class EditorCycleRun
{
public:
    struct Options
    {
        double seconds = 10.0;
        int editorPeriodMs = 300;
        int restorePeriodMs = 50; // 0: no restores
        bool probe = true;
        bool withEditor = true; // false: the editor stays closed (a reference under callgrind)
    };

    enum Tag
    {
        editorClosed = 0,
        editorOpen = 1,
        editorOpeningOrClosing = 2
    };

    struct Result
    {
        // Durations of the host calls in milliseconds: blocks during which no editor existed,
        // blocks during which one existed all along, blocks that overlapped an open or a close.
        std::vector<double> closed, open, overlapping;
        std::uint64_t editorCycles = 0, restores = 0, lateBlocks = 0;
        bool editorFailed = false;
        bool realTimePriority = false;
    };

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int numChannels = 2;

    /** Runs on the calling (message) thread for options.seconds. */
    static Result run (EditorCycleSubject& subject, const Options& options);

    static double median (std::vector<double> values);
    static double maximum (const std::vector<double>& values);
};
