#pragma once

#include "BenchSubject.h"
#include "PeerBenchOptions.h"
#include "WhiteNoise.h"

#include <memory>
#include <string>
#include <vector>

// Runs the benchmark's cases (a plug-in instance under one settings mode at one block size) on
// one pinned core and prints a tab-separated line per case:
//   result  <plug-in>  <format>  <mode>  <block>  <ns median>  <ns min>  <allocations per block>  <gain dB>
// ns are per sample and channel, the median over the repetitions; the cases take turns within
// each repetition, so a slow spell of the machine touches all of them alike. Allocations are
// counted on the measuring thread during the processing calls only. The gain (output over input
// power during the warm-up) shows the settings took effect: about +4.6 dB for six peaks.
//
// Under --callgrind (the program running in valgrind --tool=callgrind --collect-atstart=no)
// nothing is timed: each case's processing calls, and only those, are collected and dumped, the
// dump named "peerbench|<plug-in>|<format>|<mode>|<block>|<samples x channels>".
class CaseRunner
{
public:
    explicit CaseRunner (const PeerBenchOptions& options);
    ~CaseRunner();

    void addCase (const std::string& subjectName, const std::string& format, PeerBenchSchedule::Mode mode,
                  int blockSize, std::unique_ptr<BenchSubject> subject);

    // Pins the calling thread, switches denormals off for it (as hosts do) and runs every case.
    void run();

private:
    struct Case;

    void processBlocks (Case&, long numBlocks, bool measure);
    void noteEnergies (Case&, const float* const* input);
    void runTimed();
    void runUnderCallgrind();

    PeerBenchOptions options;
    WhiteNoise noise;
    std::vector<std::unique_ptr<Case>> cases;
    double clockOverhead = 0.0;   // ns, the cost of the two clock readings around a block
};
