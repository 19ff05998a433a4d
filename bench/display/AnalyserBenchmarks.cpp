#include "display/Analyser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

// The analyser's three costs: feeding on the audio thread, one analysis frame on its own thread,
// and building the curve on the message thread (the time it holds the spectrum lock).

namespace
{
using FloatAnalyser = Analyser<float>;

constexpr int capacity = 48000;
constexpr float sampleRate = 48000.0f;

juce::AudioBuffer<float> makeNoise (int channels, int samples)
{
    juce::Random random (7);
    juce::AudioBuffer<float> block (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    return block;
}

// Prepared, thread stopped: the benchmark runs the frames itself.
void prepareWithoutThread (FloatAnalyser& analyser)
{
    analyser.prepare (capacity, sampleRate);
    analyser.stopThread (1000);
}
} // namespace

// A stereo block summed into the FIFO, with the analysis thread running and reading as it does in
// a session. Every accepted push signals the thread. Before the FIFO could overflow it is emptied
// (prepare, untimed), so every timed push is accepted. "per_sample" is the cost of one sample frame.
static void pushSamplesStereo (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto block = makeNoise (2, blockSize);
    const auto blocksPerFill = (capacity - 1) / blockSize;

    FloatAnalyser analyser;
    analyser.prepare (capacity, sampleRate);
    int pushed = 0;

    for (auto _ : state)
    {
        if (pushed == blocksPerFill)
        {
            state.PauseTiming();
            analyser.prepare (capacity, sampleRate);
            pushed = 0;
            state.ResumeTiming();
        }

        analyser.pushSamples (block, 0, 2);
        ++pushed;
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
    analyser.stopThread (1000);
}
BENCHMARK (pushSamplesStereo)->Arg (64)->Arg (256)->Arg (512);

// The same push as a host makes it: one 256-sample stereo block every 5.3 ms, the thread sleeping
// in between. Back to back (above) the FIFO's lines stay in this core's cache; paced, each push
// meets lines that the analysis thread has read since, or that the sleep let go cold, and pays
// for them. Every eighth push also wakes the analysis thread (a semaphore post to a sleeping
// thread), which is what p90 shows. Compare median_us with pushSamplesStereo/256 of the same run.
static void pushSamplesStereoPaced (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int blockSize = 256;
    const auto block = makeNoise (2, blockSize);
    const auto blockPeriod = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));

    FloatAnalyser analyser;
    analyser.prepare (capacity, sampleRate);
    std::vector<double> micros;
    micros.reserve ((size_t) state.max_iterations);

    for (auto _ : state)
    {
        std::this_thread::sleep_for (blockPeriod);
        const auto start = Clock::now();
        analyser.pushSamples (block, 0, 2);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime (elapsed.count());
        micros.push_back (elapsed.count() * 1.0e6);
    }

    std::sort (micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p90_us"] = micros[micros.size() * 9 / 10];
    analyser.stopThread (1000);
}
BENCHMARK (pushSamplesStereoPaced)->UseManualTime()->Iterations (1000);

// A block that does not fit: the cost of dropping it.
static void pushSamplesDropped (benchmark::State& state)
{
    const auto block = makeNoise (2, capacity);
    FloatAnalyser analyser;
    prepareWithoutThread (analyser);

    for (auto _ : state)
        analyser.pushSamples (block, 0, 2);
}
BENCHMARK (pushSamplesDropped);

// One analysis frame: read 4096 samples, window, 4096-point FFT, update of the average.
static void analyseOneFrame (benchmark::State& state)
{
    const auto refill = makeNoise (1, 20 * FloatAnalyser::hopSize);
    FloatAnalyser analyser;
    prepareWithoutThread (analyser);
    analyser.pushSamples (refill, 0, 1);

    for (auto _ : state)
    {
        if (! analyser.analyseNextFrame())
        {
            state.PauseTiming();
            analyser.pushSamples (refill, 0, 1);
            state.ResumeTiming();
            analyser.analyseNextFrame();
        }
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (analyseOneFrame);

// The 2049-point curve of the average, into a path that keeps its storage (as the editor's does).
static void fillSpectrumPath (benchmark::State& state)
{
    FloatAnalyser analyser;
    prepareWithoutThread (analyser);
    analyser.pushSamples (makeNoise (1, 5 * FloatAnalyser::fftSize), 0, 1);

    while (analyser.analyseNextFrame()) {}

    juce::Path path;
    const juce::Rectangle<float> area (6.0f, 6.0f, 888.0f, 203.0f);

    for (auto _ : state)
    {
        analyser.fillSpectrumPath (path, area, 20.0f);
        benchmark::DoNotOptimize (path);
    }
}
BENCHMARK (fillSpectrumPath);
