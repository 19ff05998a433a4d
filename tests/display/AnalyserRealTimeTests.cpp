#include "display/Analyser.h"
#include "tests/engine/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/resource.h>

// pushSamples runs on the audio thread: it must not allocate on any of its paths (plain write,
// write that wraps around the FIFO's end, dropped block).
TEST (AnalyserRealTime, PushingAllocatesNothing)
{
    SONAVEX_SKIP_WITHOUT_ALLOCATION_COUNTER();

    {
        AllocationCounter selfCheck;
        juce::HeapBlock<float> heap (4096);     // JUCE's buffers allocate through malloc
        [[maybe_unused]] static void* volatile escape;
        escape = heap.get();                     // keeps the compiler from eliding the pair
        ASSERT_GE (selfCheck.getNumAllocations(), 1u) << "the counter does not see allocations";
    }

    Analyser<float> analyser;
    analyser.prepare (48000, 48000.0f);

    juce::Random random (42);
    std::vector<juce::AudioBuffer<float>> blocks;

    for (const auto size : { 64, 512, 4096, 60000 })      // the last never fits
    {
        juce::AudioBuffer<float> block (2, size);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < size; ++i)
                block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        blocks.push_back (std::move (block));
    }

    // Far more than the FIFO holds: writes wrap, and whenever the thread lags, blocks are dropped.
    std::size_t allocations = 0;

    for (int round = 0; round < 50; ++round)
    {
        for (const auto& block : blocks)
        {
            AllocationCounter counter;
            analyser.pushSamples (block, 0, 2);
            allocations += counter.getNumAllocations();
        }
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (analyser.stopThread (1000));
}

// The FIFO's storage is new memory after prepare; a page the kernel maps on first touch would be
// mapped on the audio thread, once a page during the first second of pushes. prepare touches it.
TEST (AnalyserRealTime, FirstLapOfPushesTouchesNoFreshPage)
{
   #if defined (SONAVEX_SANITIZER)
    GTEST_SKIP() << "sanitizer build: the sanitizer maps its own shadow of the storage on first touch";
   #endif

    const auto pageFaultsOfThisThread = []
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };

    juce::AudioBuffer<float> block (2, 256);
    block.clear();

    // The code and the stack of a push are mapped by a first analyser's pushes.
    Analyser<float> warmUp;
    warmUp.prepare (48000, 48000.0f);
    warmUp.stopThread (1000);
    for (int i = 0; i < 4; ++i)
        warmUp.pushSamples (block, 0, 2);

    for (const auto capacity : { 48000, 96000 })     // the first storage, and a larger one
    {
        Analyser<float> analyser;
        analyser.prepare (capacity / 2, 48000.0f);
        analyser.prepare (capacity, 48000.0f);
        analyser.stopThread (1000);                   // nothing reads: the pushes fill the FIFO once

        const auto before = pageFaultsOfThisThread();
        for (int pushed = 0; pushed + block.getNumSamples() < capacity; pushed += block.getNumSamples())
            analyser.pushSamples (block, 0, 2);

        EXPECT_EQ (pageFaultsOfThisThread() - before, 0) << "capacity " << capacity;
    }
}
