#pragma once

#include <cstdint>

namespace aaxlayer
{

/** What the host hands the process procedure for one plug-in instance and one buffer.
    The host fills `instanceData` with EffectParameters::getAlgorithmInstanceData() of the
    instance and `bypass` with the value of the component's bypass parameter. Input and output
    hold one pointer per channel of the component's input and output stem formats. */
struct AlgorithmContext
{
    const float* const* inputs = nullptr;
    float* const* outputs = nullptr;
    const int32_t* bufferLength = nullptr;   // samples in this buffer
    const int32_t* bypass = nullptr;         // nonzero: bypassed
    void* instanceData = nullptr;
};

/** Renders `count` instances; called on the host's audio thread. */
using ProcessProcedure = void (*) (AlgorithmContext* const contexts[], int32_t count);

} // namespace aaxlayer
