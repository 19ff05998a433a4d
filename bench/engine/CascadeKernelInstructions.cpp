// Processes a number of blocks with one contender, for instruction counts under callgrind:
//   CascadeKernelInstructions scalar|sse2|avx2|juce BLOCK_SIZE NUM_BLOCKS [subnormal]
// bench/engine/cascade-kernel-callgrind.sh runs it twice with different block counts, so that the
// set-up cancels out of the difference.

#include "CascadeKernelBenchSetup.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    namespace B = CascadeKernelBench;

    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s scalar|sse2|avx2|juce BLOCK_SIZE NUM_BLOCKS [subnormal]\n", argv[0]);
        return 2;
    }

    const std::string contender = argv[1];
    const auto blockSize = std::atoi (argv[2]);
    const auto numBlocks = std::atoi (argv[3]);
    const auto level = argc > 4 && std::string (argv[4]) == "subnormal" ? 1.0e-39f : 0.5f;

    const auto source = B::noise (blockSize, level);
    auto buffer = source;
    CascadeKernel kernel;
    JuceFloatChain chain;
    auto path = CascadeKernel::Path::scalar;
    const auto useKernel = B::parsePath (contender, path);

    if (useKernel)
    {
        if (! CascadeKernel::isPathAvailable (path))
        {
            std::fprintf (stderr, "path %s not available on this processor\n", contender.c_str());
            return 3;
        }
        B::setUp (kernel, path);
    }
    else if (contender == "juce")
    {
        B::setUp (chain, blockSize);
    }
    else
    {
        std::fprintf (stderr, "unknown contender %s\n", contender.c_str());
        return 2;
    }

    double sum = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.makeCopyOf (source, true);
        if (useKernel)
            kernel.process (buffer.getArrayOfWritePointers(), B::numChannels, blockSize);
        else
            chain.process (buffer.getArrayOfWritePointers(), B::numChannels, blockSize);
        sum += buffer.getSample (0, 0);
    }

    std::printf ("%g\n", sum); // keeps the work observable
    return 0;
}
