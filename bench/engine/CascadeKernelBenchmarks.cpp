// The filter kernel per sample and channel on each of its paths, next to the framework's float
// chain it replaces: stereo, six +6 dB peaks, blocks of 512 and 64, normal and subnormal input.
// Runs without flush-to-zero, the worst case (the processor sets it around its processing).

#include <benchmark/benchmark.h>

#include "CascadeKernelBenchSetup.h"

namespace
{
using Path = CascadeKernel::Path;
namespace B = CascadeKernelBench;

constexpr float normalLevel = 0.5f, subnormalLevel = 1.0e-39f;

void perSampleAndChannel (benchmark::State& state, int blockSize)
{
    // Time per sample and channel (shown with an SI prefix: "3n" is 3 ns).
    state.counters["per_sample_channel"] = benchmark::Counter ((double) blockSize * B::numChannels,
                                                               benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
}

// The block is refilled from the same noise before each call (a copy of 2 x n floats, the same
// for every contender) so that repeated processing in place cannot grow or decay the signal.
void kernel (benchmark::State& state, Path path, float level)
{
    if (! CascadeKernel::isPathAvailable (path))
    {
        state.SkipWithError ("path not available on this processor");
        return;
    }

    const auto blockSize = (int) state.range (0);
    CascadeKernel k;
    B::setUp (k, path);
    const auto source = B::noise (blockSize, level);
    auto buffer = source;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        k.process (buffer.getArrayOfWritePointers(), B::numChannels, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    perSampleAndChannel (state, blockSize);
}

void juceFloatChain (benchmark::State& state, float level)
{
    const auto blockSize = (int) state.range (0);
    JuceFloatChain chain;
    B::setUp (chain, blockSize);
    const auto source = B::noise (blockSize, level);
    auto buffer = source;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        chain.process (buffer.getArrayOfWritePointers(), B::numChannels, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    perSampleAndChannel (state, blockSize);
}
}

BENCHMARK_CAPTURE (kernel, scalar, Path::scalar, normalLevel)->Arg (512)->Arg (64);
BENCHMARK_CAPTURE (kernel, sse2, Path::sse2, normalLevel)->Arg (512)->Arg (64);
BENCHMARK_CAPTURE (kernel, avx2, Path::avx2, normalLevel)->Arg (512)->Arg (64);
BENCHMARK_CAPTURE (juceFloatChain, float, normalLevel)->Arg (512)->Arg (64);

BENCHMARK_CAPTURE (kernel, scalar_subnormal_input, Path::scalar, subnormalLevel)->Arg (512);
BENCHMARK_CAPTURE (kernel, sse2_subnormal_input, Path::sse2, subnormalLevel)->Arg (512);
BENCHMARK_CAPTURE (kernel, avx2_subnormal_input, Path::avx2, subnormalLevel)->Arg (512);
BENCHMARK_CAPTURE (juceFloatChain, float_subnormal_input, subnormalLevel)->Arg (512);

BENCHMARK_MAIN();
