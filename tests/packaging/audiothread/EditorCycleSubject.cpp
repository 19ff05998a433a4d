/*
 * Maps parameter indices to identifiers and computes each block's automation from the block number
 * alone, so equal block numbers give equal changes.
 */
#include "EditorCycleSubject.h"

#include <cmath>

#include "engine/ParameterTable.h"

juce::String EditorCycleSubject::getParameterID (int index)
{
    if (index <= 0 || index >= numParameters)
        return ParameterTable::output.suffix;

    // Index 0 is the output, hence the minus one. With five parameters per band, index 8 gives
    // band 7 / 5 = 1 and parameter 7 % 5 = 2, the quality.
    const auto band = (size_t) (index - 1) / ParameterTable::numBandParameters;
    const auto& parameter = ParameterTable::bandParameters[(size_t) (index - 1) % ParameterTable::numBandParameters];
    return ParameterTable::bandParameterID<juce::String> (ParameterTable::bands[band].prefix, parameter);
}

namespace
{
    ParameterTable::Field fieldOf (int index)
    {
        return index <= 0 ? ParameterTable::Field::output
                          : ParameterTable::bandParameters[(size_t) (index - 1) % ParameterTable::numBandParameters].field;
    }
}

int EditorCycleSubject::getAutomation (long block, Changes& changes) noexcept
{
    int count = 0;
    int others = 0;

    for (int index = 0; index < numParameters; ++index)
    {
        if (fieldOf (index) != ParameterTable::Field::frequency)
        {
            ++others;
            continue;
        }

        // A slow sweep of each band around its own part of the range.
        const auto band = (index - 1) / (int) ParameterTable::numBandParameters;
        const auto phase = (double) block * 0.01 + band;
        // Band 0 moves between 0.01 and 0.09 and band 5 between 0.76 and 0.84, so the sweeps stay
        // within 0 to 1.
        changes[(size_t) count++] = { index, (float) (0.05 + 0.15 * band + 0.04 * std::sin (phase)) };
    }

    // One of the other parameters each block, in turn, between two values (so a type switch
    // every few blocks too).
    auto turn = (int) (block % others);
    // With 25 other parameters, block 27 has turn 2 and round 1: the third of them, index 3, is
    // set to 0.25.
    const auto round = block / others;

    for (int index = 0; index < numParameters; ++index)
    {
        if (fieldOf (index) != ParameterTable::Field::frequency && turn-- == 0)
        {
            changes[(size_t) count++] = { index, round % 2 == 0 ? 0.75f : 0.25f };
            break;
        }
    }

    return count;
}
