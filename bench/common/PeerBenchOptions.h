#pragma once

#include "PeerBenchSchedule.h"

#include <string>
#include <vector>

// The command line both peer-benchmark programs share. Unknown arguments are left for the program.
struct PeerBenchOptions
{
    int repetitions = 15;
    double secondsPerRepetition = 0.5;   // of audio, per case and repetition
    double warmUpSeconds = 0.1;
    std::vector<int> blockSizes { 512, 64 };
    std::vector<PeerBenchSchedule::Mode> modes { PeerBenchSchedule::Mode::staticSettings,
                                                 PeerBenchSchedule::Mode::oneBandAutomated,
                                                 PeerBenchSchedule::Mode::allAutomated };
    int cpu = -1;                        // -1: the last CPU this process may use
    bool callgrind = false;              // instruction counts under valgrind instead of timing
    double callgrindSeconds = 0.25;
    std::string only;                    // run only the subjects whose name contains this

    // Reads the shared options; returns false with a message on a bad value. What it does not
    // know ends up in `rest`.
    bool parse (int argc, char** argv, std::vector<std::string>& rest, std::string& error);

    bool wants (PeerBenchSchedule::Mode mode) const;
    bool wantsSubject (const std::string& name) const;

    static const char* getUsage();
};
