#pragma once

#include <cstdint>
#include <vector>

// What the Windows probe hosts (run under Wine) and the Linux tests that judge their results agree
// on: the block layout, the test signal, the settings applied, and the names of the result files.
// The signal is integer-generated so that both platforms produce it bit for bit, which lets the
// bypass check ask for exact equality. Plain C++: the AAX probe links no JUCE.
namespace WineProbe
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = 48;
    constexpr int numChannels = 2;
    constexpr int numSamples = blockSize * numBlocks;

    // White noise from a 32-bit LCG plus a slow integer triangle wave, at about -12 dBFS. Each
    // channel has its own seed.
    inline std::vector<float> makeInputChannel (int channel)
    {
        std::vector<float> samples ((size_t) numSamples);
        uint32_t state = 0x12345678u + 0x9E3779B9u * (uint32_t) channel;

        for (int i = 0; i < numSamples; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const auto noise = (float) (int32_t) (state >> 8) / 16777216.0f - 0.5f; // [-0.5, 0.5)
            const auto phase = i % 400;                                               // 120 Hz
            const auto triangle = (float) (phase < 200 ? phase - 100 : 300 - phase) / 400.0f;
            samples[(size_t) i] = 0.35f * noise + 0.4f * triangle;
        }

        return samples;
    }

    // A setting: a processor parameter's string ID and the normalised value the host sets.
    struct Setting
    {
        const char* id;
        float normalised;
    };

    // Every band changed, with types from both filter orders, plus the output gain. Type values
    // are type / 11 (twelve choices).
    inline constexpr Setting settings[] = {
        { "Lowest-type",        1.0f / 11.0f },   // HighPass
        { "Lowest-frequency",   0.002f },
        { "Lowest-quality",     0.06f },
        { "Low-type",           3.0f / 11.0f },   // LowShelf
        { "Low-frequency",      0.01f },
        { "Low-gain",           0.6f },
        { "Low Mids-type",      8.0f / 11.0f },   // Peak
        { "Low Mids-frequency", 0.03f },
        { "Low Mids-quality",   0.1f },
        { "Low Mids-gain",      0.2f },
        { "High Mids-type",     7.0f / 11.0f },   // Notch
        { "High Mids-frequency", 0.15f },
        { "High Mids-quality",  0.3f },
        { "High-type",          9.0f / 11.0f },   // HighShelf
        { "High-frequency",     0.4f },
        { "High-gain",          0.75f },
        { "Highest-type",       10.0f / 11.0f },  // LowPass1st
        { "Highest-frequency",  0.7f },
        { "output",             0.4f },
    };

    // Result files. The VST3 probe keeps the plug-in's own bypass on while it saves the state,
    // so that the round trip carries it too.
    namespace files
    {
        constexpr const char* factory    = "factory.txt";     // key=value lines
        constexpr const char* parameters = "parameters.tsv";  // one line per host parameter
        constexpr const char* processed  = "processed.f32";   // settings applied after prepare
        constexpr const char* bypassed   = "bypassed.f32";    // the same with the bypass on
        constexpr const char* restored   = "restored.f32";    // after the state round trip
        constexpr const char* state      = "state.bin";       // the host's saved state
        constexpr const char* restoredValues = "restored.tsv"; // values after the round trip
        constexpr const char* forgedValues = "forged.tsv";     // values after a forged trailer
        constexpr const char* juceChunk  = "juce-chunk.bin";  // the AAX 'juce' chunk
    }
}
