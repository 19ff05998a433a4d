#pragma once

#include "PeerBenchSchedule.h"

// One plug-in instance, set up with the benchmark's static settings, as the case runner drives
// it: prepareBlock does the host's share of a block (the input copied in, the block's automation
// queued) and is not measured; runBlock is the plug-in's processing call and is measured.
class BenchSubject
{
public:
    virtual ~BenchSubject() = default;

    // input: PeerBenchSchedule::numChannels channels of numSamples samples.
    virtual void prepareBlock (PeerBenchSchedule::Mode mode, long blockIndex,
                               const float* const* input, int numSamples) = 0;
    virtual void runBlock (int numSamples) = 0;

    // A channel of the last block's output.
    virtual const float* getOutput (int channel) const = 0;
};
