/*
 * Measures each added case by feeding its plug-in blocks of looped noise and timing the processing
 * calls or counting their instructions. addCase must come before run, which pins the thread, warms
 * up every case and then takes the timed or the callgrind path. Warm-up and both paths go through
 * processBlocks, whose measure flag decides whether a block can count towards the gain or towards
 * the figures. Noise position, block index and totals live in the Case, so each phase carries on
 * where the last one stopped.
 */
#include "CaseRunner.h"

#include "AllocationCounter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <xmmintrin.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_TOGGLE_COLLECT
 #define CALLGRIND_ZERO_STATS
 #define CALLGRIND_DUMP_STATS_AT(name) ((void) (name))
 #define RUNNING_ON_VALGRIND 0
#endif

namespace
{
    using Clock = std::chrono::steady_clock;
    using PeerBenchSchedule::numChannels;

    // The first 20 ms of the warm-up are left out of the gain: the filters' start.
    constexpr long settlingSamples = 960;

    void pinToCpu (int cpu)
    {
        cpu_set_t allowed;
        CPU_ZERO (&allowed);
        sched_getaffinity (0, sizeof (allowed), &allowed);

        // A negative cpu picks the highest-numbered allowed one: the scan runs downwards and stops
        // at the first hit, so with CPUs 0 to 3 allowed it gives 3.
        if (cpu < 0)
            for (int c = CPU_SETSIZE - 1; c >= 0 && cpu < 0; --c)
                if (CPU_ISSET ((size_t) c, &allowed))
                    cpu = c;

        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET ((size_t) cpu, &one);

        // pid 0: only this thread; the plug-ins' own threads, made earlier, stay where they are.
        if (sched_setaffinity (0, sizeof (one), &one) != 0)
            std::fprintf (stderr, "peerbench: cannot pin to CPU %d; measuring unpinned\n", cpu);
        else
            std::fprintf (stderr, "peerbench: measuring on CPU %d\n", cpu);
    }

    long blocksFor (double seconds, int blockSize)
    {
        // Rounded to the nearest whole block: 0.5 s is 375 blocks of 64, or 46.875 and so 47 of
        // 512. At least one block, since runTimed divides by the count.
        return std::max (1L, std::lround (seconds * PeerBenchSchedule::sampleRate / blockSize));
    }

    double median (std::vector<double> values);

    // What reading the clock twice costs on its own: taken off every timed block, where it would
    // add about 0.2 ns per sample and channel at block 64.
    double measureClockOverhead()
    {
        std::vector<double> intervals (20001);

        for (auto& interval : intervals)
        {
            const auto start = Clock::now();
            const auto end = Clock::now();
            interval = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count();
        }

        return median (std::move (intervals));
    }

    // Takes a copy, so sorting leaves the caller's values in order. There must be at least one
    // value; PeerBenchOptions::parse keeps repetitions at 1 or more.
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }
}

struct CaseRunner::Case
{
    std::string subjectName, format;
    PeerBenchSchedule::Mode mode;
    int blockSize;
    std::unique_ptr<BenchSubject> subject;

    // Not reset between warm-up and repetitions, so the automation runs on without a jump; only
    // nextSample wraps, with the noise.
    long nextBlock = 0, nextSample = 0;
    std::vector<double> nsPerSampleAndChannel;   // one value per repetition
    std::size_t allocations = 0;
    long measuredBlocks = 0;
    double nanoseconds = 0.0;                    // of the repetition under way
    double inputEnergy = 0.0, outputEnergy = 0.0; // over the warm-up, once the filters have settled

    double getGainDecibels() const
    {
        // -999 marks a gain that cannot be computed, as when the warm-up ends before any block
        // reaches settlingSamples; the test keeps zero out of the division and the logarithm.
        return inputEnergy > 0.0 && outputEnergy > 0.0 ? 10.0 * std::log10 (outputEnergy / inputEnergy) : -999.0;
    }
};

CaseRunner::CaseRunner (const PeerBenchOptions& o)
    : options (o), noise (numChannels, (int) PeerBenchSchedule::sampleRate)
{
}

CaseRunner::~CaseRunner() = default;

void CaseRunner::addCase (const std::string& subjectName, const std::string& format, PeerBenchSchedule::Mode mode,
                          int blockSize, std::unique_ptr<BenchSubject> subject)
{
    auto c = std::make_unique<Case>();
    c->subjectName = subjectName;
    c->format = format;
    c->mode = mode;
    c->blockSize = blockSize;
    c->subject = std::move (subject);
    cases.push_back (std::move (c));
}

void CaseRunner::noteEnergies (Case& c, const float* const* input)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* output = c.subject->getOutput (ch);

        for (int i = 0; i < c.blockSize; ++i)
        {
            c.inputEnergy += (double) input[ch][i] * input[ch][i];
            c.outputEnergy += (double) output[i] * output[i];
        }
    }
}

void CaseRunner::processBlocks (Case& c, long numBlocks, bool measure)
{
    const float* input[numChannels];
    const auto countAllocations = measure && ! options.callgrind;

    // With one second of noise, blocks of 512 wrap after 93: 47616 + 512 passes 48000, so the last
    // 384 samples go unread.
    for (long b = 0; b < numBlocks; ++b)
    {
        // The noise is read in a loop; a block never straddles its end.
        if (c.nextSample + c.blockSize > noise.getNumSamples())
            c.nextSample = 0;

        for (int ch = 0; ch < numChannels; ++ch)
            input[ch] = noise.getChannel (ch) + c.nextSample;

        c.subject->prepareBlock (c.mode, c.nextBlock, input, c.blockSize);

        // Collection is off at program start, so the first toggle turns it on and the second off;
        // prepareBlock stays outside.
        if (options.callgrind && measure)
        {
            CALLGRIND_TOGGLE_COLLECT;
            c.subject->runBlock (c.blockSize);
            CALLGRIND_TOGGLE_COLLECT;
        }
        else if (countAllocations)
        {
            // The counter is set up before the first clock reading and read after the second, so
            // neither step is timed. A block quicker than the clock overhead adds 0 rather than a
            // negative time.
            const AllocationCounter counter;
            const auto start = Clock::now();
            c.subject->runBlock (c.blockSize);
            const auto end = Clock::now();
            c.allocations += counter.getNumAllocations();
            c.nanoseconds += std::max (0.0, (double) std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count()
                                                - clockOverhead);
        }
        else
        {
            c.subject->runBlock (c.blockSize);
        }

        // Warm-up blocks are judged by their first sample: at block size 512, block 1 starts at
        // 512 and is left out, block 2 starts at 1024 and counts.
        if (measure)
            ++c.measuredBlocks;
        else if (c.nextBlock * c.blockSize >= settlingSamples)
            noteEnergies (c, input);

        ++c.nextBlock;
        c.nextSample += c.blockSize;
    }
}

void CaseRunner::run()
{
    // Both settings belong to the calling thread and outlast this call; they come first so that
    // the warm-up runs under the same conditions as the measurement.
    pinToCpu (options.cpu);
    _mm_setcsr (_mm_getcsr() | _MM_FLUSH_ZERO_ON | 0x0040u /* denormals are zero */);

    for (auto& c : cases)
        processBlocks (*c, blocksFor (options.warmUpSeconds, c->blockSize), false);

    if (options.callgrind)
        runUnderCallgrind();
    else
        runTimed();
}

void CaseRunner::runTimed()
{
    if (RUNNING_ON_VALGRIND)
        std::fprintf (stderr, "peerbench: timing under valgrind means little; did you mean --callgrind?\n");

    clockOverhead = measureClockOverhead();
    std::fprintf (stderr, "peerbench: %.1f ns of clock reading taken off each timed block\n", clockOverhead);

    for (int rep = 0; rep < options.repetitions; ++rep)
    {
        for (auto& c : cases)
        {
            const auto blocks = blocksFor (options.secondsPerRepetition, c->blockSize);
            c->nanoseconds = 0.0;
            processBlocks (*c, blocks, true);
            // For example, 96000 ns over 375 blocks of 64 on 2 channels is 96000 / 48000 = 2 ns.
            c->nsPerSampleAndChannel.push_back (c->nanoseconds / ((double) blocks * c->blockSize * numChannels));
        }
    }

    for (auto& c : cases)
    {
        std::printf ("result\t%s\t%s\t%s\t%d\t%.3f\t%.3f\t%.3f\t%.2f\n", c->subjectName.c_str(), c->format.c_str(),
                     PeerBenchSchedule::getModeName (c->mode), c->blockSize,
                     median (c->nsPerSampleAndChannel),
                     *std::min_element (c->nsPerSampleAndChannel.begin(), c->nsPerSampleAndChannel.end()),
                     (double) c->allocations / (double) std::max (1L, c->measuredBlocks), c->getGainDecibels());
    }

    std::fflush (stdout);
}

void CaseRunner::runUnderCallgrind()
{
    if (! RUNNING_ON_VALGRIND)
        std::fprintf (stderr, "peerbench: --callgrind outside valgrind counts nothing\n");

    for (auto& c : cases)
    {
        const auto blocks = blocksFor (options.callgrindSeconds, c->blockSize);
        CALLGRIND_ZERO_STATS;
        processBlocks (*c, blocks, true);

        // The last field is what was processed, not what was asked for: 0.25 s at block 64 is
        // 187.5 blocks, rounded to 188, so 188 * 64 * 2 = 24064. Dividing a dump's count by it
        // gives instructions per sample and channel.
        const auto name = "peerbench|" + c->subjectName + "|" + c->format + "|"
                        + PeerBenchSchedule::getModeName (c->mode) + "|" + std::to_string (c->blockSize) + "|"
                        + std::to_string (blocks * c->blockSize * numChannels);
        CALLGRIND_DUMP_STATS_AT (name.c_str());
        std::printf ("callgrind\t%s\n", name.c_str());
    }

    std::fflush (stdout);
}
