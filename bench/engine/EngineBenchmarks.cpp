// Costs of the engine: processBlock per sample and channel, a band rebuild driven by a parameter
// change, prepareToPlay, and the heap memory of one processor instance.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "AllocationCounter.h"

#include <thread>
#include <vector>
#include "engine/SonavexAudioProcessor.h"

namespace
{
using P = SonavexAudioProcessor;

void setParameter (P& processor, const juce::String& id, float realValue)
{
    auto* p = processor.getParameterState().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (realValue));
}

enum class Setup { SixPeaks, AllBypassed, OneSoloed };

std::unique_ptr<P> makeProcessor (Setup setup, int blockSize)
{
    auto processor = std::make_unique<P>();
    processor->prepareToPlay (48000.0, blockSize);

    for (size_t i = 0; i < P::numBands; ++i)
    {
        setParameter (*processor, P::getTypeParameterID (i), (float) Peak);
        setParameter (*processor, P::getFrequencyParameterID (i), 100.0f * std::pow (3.0f, (float) i));
        setParameter (*processor, P::getQualityParameterID (i), 1.5f);
        setParameter (*processor, P::getGainParameterID (i), i % 2 == 0 ? 1.5f : 0.7f);
        setParameter (*processor, P::getActiveParameterID (i), setup == Setup::SixPeaks ? 1.0f : 0.0f);
    }

    if (setup == Setup::OneSoloed)
        processor->setSoloedBand (3);

    return processor;
}

// Stereo at 48 kHz. The block is refilled from the same noise before each call (a copy of 2 x n
// floats) so that repeated processing in place cannot grow or decay the signal.
void processBlock (benchmark::State& state, Setup setup)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makeProcessor (setup, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Time per sample and channel (shown with an SI prefix: "20n" is 20 ns).
    state.counters["per_sample_channel"] = benchmark::Counter ((double) blockSize * 2,
                                                               benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
}

void BM_ProcessBlock_SixActivePeaks (benchmark::State& state) { processBlock (state, Setup::SixPeaks); }
void BM_ProcessBlock_AllBypassed (benchmark::State& state)    { processBlock (state, Setup::AllBypassed); }
void BM_ProcessBlock_OneSoloed (benchmark::State& state)      { processBlock (state, Setup::OneSoloed); }

BENCHMARK (BM_ProcessBlock_SixActivePeaks)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_ProcessBlock_AllBypassed)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_ProcessBlock_OneSoloed)->Arg (64)->Arg (512)->Arg (4096);

// The audio thread as a VST3 host drives it: the loop runs on a thread of its own (not the message
// thread), and with `automated` every block first changes all six frequencies through the
// parameters (as the wrapper applies a block's parameter changes), with a type switch between a
// first- and a second-order design every 16th block. Wall-clock time; allocations per block are
// counted on that thread.
enum class AudioThreadWork { blocks, blocksAndChanges, changesOnly };

void processBlockOnAudioThread (benchmark::State& state, AudioThreadWork work)
{
    const auto automated = work != AudioThreadWork::blocks;
    const auto blockSize = (int) state.range (0);
    auto processor = makeProcessor (Setup::SixPeaks, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    std::vector<juce::RangedAudioParameter*> frequencies, types;
    for (size_t i = 0; i < P::numBands; ++i)
    {
        frequencies.push_back (processor->getParameterState().getParameter (P::getFrequencyParameterID (i)));
        types.push_back (processor->getParameterState().getParameter (P::getTypeParameterID (i)));
    }

    const auto peak = types[0]->convertTo0to1 ((float) Peak), firstOrder = types[0]->convertTo0to1 ((float) LowPass1st);
    size_t allocations = 0;
    juce::int64 blocks = 0;

    std::thread audioThread ([&]
    {
        juce::MidiBuffer midi;
        AllocationCounter counter;

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);

            if (automated)
            {
                for (size_t i = 0; i < P::numBands; ++i)
                    frequencies[i]->setValueNotifyingHost ((float) ((blocks * 7 + (juce::int64) i * 13) % 100) * 0.002f + 0.02f);

                if (blocks % 16 == 0)
                {
                    auto* type = types[(size_t) (blocks / 16) % P::numBands];
                    type->setValueNotifyingHost (type->getValue() == peak ? firstOrder : peak);
                }
            }

            if (work != AudioThreadWork::changesOnly)
                processor->processBlock (buffer, midi);

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++blocks;
        }

        allocations = counter.getNumAllocations();
    });
    audioThread.join();

    state.counters["per_sample_channel"] = benchmark::Counter ((double) blockSize * 2,
                                                               benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
    state.counters["allocations_per_block"] = blocks > 0 ? (double) allocations / (double) blocks : 0.0;

    // What the audio thread left for the message thread: flushed here, outside the timing.
    processor->flushPendingUpdates();
}

void BM_AudioThread_Static (benchmark::State& state)    { processBlockOnAudioThread (state, AudioThreadWork::blocks); }
void BM_AudioThread_Automated (benchmark::State& state) { processBlockOnAudioThread (state, AudioThreadWork::blocksAndChanges); }
// The same parameter changes without processBlock: what the framework's parameter path
// (setValueNotifyingHost, its listeners) and parameterChanged cost, before any design.
void BM_AudioThread_ChangesOnly (benchmark::State& state) { processBlockOnAudioThread (state, AudioThreadWork::changesOnly); }

BENCHMARK (BM_AudioThread_Static)->Arg (64)->Arg (512)->UseRealTime();
BENCHMARK (BM_AudioThread_Automated)->Arg (64)->Arg (512)->UseRealTime();
BENCHMARK (BM_AudioThread_ChangesOnly)->Arg (64)->Arg (512)->UseRealTime();

// A band parameter change on the message thread, as the editor makes it: the parameter state
// calls parameterChanged, which stores the value, marks the band for the audio thread, and
// recomputes the band's 300-point curve and the overall curve before it returns.
void BM_RebuildBandThroughParameterChange (benchmark::State& state)
{
    auto processor = makeProcessor (Setup::SixPeaks, 512);
    auto* frequency = processor->getParameterState().getParameter (P::getFrequencyParameterID (2));
    bool flip = false;

    for (auto _ : state)
    {
        frequency->setValueNotifyingHost ((flip = ! flip) ? 0.1f : 0.2f);
        benchmark::DoNotOptimize (processor->getOverallMagnitudes().data());
    }
}
BENCHMARK (BM_RebuildBandThroughParameterChange);

// Arg 0: the same rate each time (a host re-preparing); arg 1: alternating 44.1 and 48 kHz, which
// also resizes the analysers' buffers.
void BM_PrepareToPlay (benchmark::State& state)
{
    P processor;
    const bool alternate = state.range (0) != 0;
    bool flip = false;

    for (auto _ : state)
        processor.prepareToPlay (alternate && (flip = ! flip) ? 44100.0 : 48000.0, 512);

    processor.releaseResources();
}
BENCHMARK (BM_PrepareToPlay)->Arg (0)->Arg (1);

// Heap memory of one instance: what its construction allocates (requested bytes, allocations), what
// it still holds when construction is over, and what it holds once prepared at 48 kHz (the
// analysers' one-second FIFOs). Thread stacks are mapped, not allocated, and are not counted.
void BM_ConstructProcessor (benchmark::State& state)
{
    size_t bytes = 0, allocations = 0;
    long long retained = 0, retainedAfterPrepare = 0;

    for (auto _ : state)
    {
        std::unique_ptr<P> processor;
        {
            AllocationCounter counter;
            processor = std::make_unique<P>();
            bytes = counter.getNumBytesAllocated();
            allocations = counter.getNumAllocations();
            retained = counter.getNumBytesRetained();
        }
        state.PauseTiming();
        {
            AllocationCounter counter;
            processor->prepareToPlay (48000.0, 512);
            retainedAfterPrepare = retained + counter.getNumBytesRetained();
        }
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["bytes_allocated"] = (double) bytes;
    state.counters["allocations"] = (double) allocations;
    state.counters["bytes_retained"] = (double) retained;
    state.counters["bytes_retained_prepared_48k"] = (double) retainedAfterPrepare;
}
BENCHMARK (BM_ConstructProcessor)->Unit (benchmark::kMicrosecond);
} // namespace
