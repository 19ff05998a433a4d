#include "engine/CascadeKernelPaths.h"

#if SONAVEX_CASCADE_AVX2

bool CascadeKernelPaths::avx2Supported() noexcept
{
    return false;
}

void CascadeKernelPaths::processAvx2 (const Block& block, CascadeKernel::ChannelState* states,
                                      float* const* channels, int numChannels, int numSamples) noexcept
{
    processSse2 (block, states, channels, numChannels, numSamples);
}

#endif
