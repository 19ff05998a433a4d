#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "LoadedModule.h"
#include "RecordingCollection.h"

// A recording host's registration pass: the module's description of itself, read through a
// collection with or without stem-format information.
inline std::unique_ptr<RecordingCollection> registerPlugin (const aaxlayer::HostFeatures* features = nullptr)
{
    auto collection = std::make_unique<RecordingCollection> (features);
    auto& module = LoadedModule::get();

    if (! module.isReady() || module.registerPlugin (module.getHost(), collection.get()) != aaxlayer::ok)
        return {};

    return collection;
}

/** The 32-bit identifier hash the host expects: h = 31 h + byte, from 0. */
inline uint32_t hashIdentifier (const std::string& identifier)
{
    uint32_t h = 0;

    for (char c : identifier)
        h = 31u * h + static_cast<unsigned char> (c);

    return h;
}

/** Noise in -0.5..0.5 that every band's filter changes. */
inline std::vector<std::vector<float>> makeNoise (int numChannels, int length, unsigned seed = 7)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) length));

    for (auto& channel : channels)
        for (auto& value : channel)
            value = sample (random);

    return channels;
}
