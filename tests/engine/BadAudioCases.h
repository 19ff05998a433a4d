#pragma once

// The settings and signals of the bad-audio tests, shared by the in-process tests
// (tests/engine/BadAudioTests.cpp) and those through the built VST3
// (tests/packaging/vst3/Vst3BadAudioTests.cpp). Plain C++: the VST3 tests link nothing of ours.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace BadAudio
{
    // Filter type indices, as the type parameter has them.
    enum Type { noFilter, highPass, highPass1st, lowShelf, bandPass, allPass, allPass1st, notch, peak, highShelf, lowPass1st, lowPass };

    inline const char* typeName (int type)
    {
        const char* names[] { "NoFilter", "HighPass", "HighPass1st", "LowShelf", "BandPass", "AllPass",
                              "AllPass1st", "Notch", "Peak", "HighShelf", "LowPass1st", "LowPass" };
        return names[type];
    }

    inline bool usesQuality (int type) { return type != noFilter && type != highPass1st && type != allPass1st && type != lowPass1st; }
    inline bool usesGain (int type) { return type == lowShelf || type == peak || type == highShelf; }

    struct BandSetting
    {
        int type;
        double frequency, quality, gainDecibels;

        std::string describe() const
        {
            return std::string (typeName (type)) + " " + std::to_string ((int) frequency) + " Hz Q " + std::to_string (quality)
                   + " " + std::to_string ((int) gainDecibels) + " dB";
        }
    };

    /** Every type at the ends of the ranges: 20 Hz and 20 kHz, Q 0.1 and 10 and gains of -24 and
        +24 dB where the type uses them. */
    inline std::vector<BandSetting> extremeSettings()
    {
        std::vector<BandSetting> settings;

        for (int type = noFilter; type <= lowPass; ++type)
            for (const auto frequency : { 20.0, 20000.0 })
                for (const auto quality : usesQuality (type) ? std::vector<double> { 0.1, 10.0 } : std::vector<double> { 0.707 })
                    for (const auto gain : usesGain (type) ? std::vector<double> { -24.0, 24.0 } : std::vector<double> { 0.0 })
                        settings.push_back ({ type, frequency, quality, gain });

        return settings;
    }

    inline const std::vector<double>& sampleRates()
    {
        static const std::vector<double> rates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
        return rates;
    }

    constexpr double largestOutputGain = 2.0;

    /** Full-scale test signals, all within -1..+1. */
    enum class Signal { noise, squareAt50Hz, squareAt5kHz, nyquist, dcSteps };

    inline const char* signalName (Signal signal)
    {
        switch (signal)
        {
            case Signal::noise:         return "full-scale noise";
            case Signal::squareAt50Hz:  return "50 Hz square";
            case Signal::squareAt5kHz:  return "5 kHz square";
            case Signal::nyquist:       return "+1/-1 alternating";
            case Signal::dcSteps:       return "DC steps";
        }
        return "";
    }

    inline const std::vector<Signal>& allSignals()
    {
        static const std::vector<Signal> signals { Signal::noise, Signal::squareAt50Hz, Signal::squareAt5kHz, Signal::nyquist, Signal::dcSteps };
        return signals;
    }

    /** A deterministic source of one of the signals, sample by sample. */
    class SignalSource
    {
    public:
        SignalSource (Signal s, double rate) : signal (s), sampleRate (rate) {}

        float next()
        {
            const auto n = position++;
            const auto seconds = (double) n / sampleRate;

            switch (signal)
            {
                case Signal::noise:
                    noise ^= noise << 13; noise ^= noise >> 17; noise ^= noise << 5;
                    return (float) (int32_t) noise * (1.0f / 2147483648.0f);
                case Signal::squareAt50Hz:  return std::fmod (seconds * 50.0, 1.0) < 0.5 ? 1.0f : -1.0f;
                case Signal::squareAt5kHz:  return std::fmod (seconds * 5000.0, 1.0) < 0.5 ? 1.0f : -1.0f;
                case Signal::nyquist:       return n % 2 == 0 ? 1.0f : -1.0f;
                case Signal::dcSteps:
                {
                    // 1, -1, 0, 1, 0, -1, ... each held for a tenth of a second.
                    const float levels[] { 1.0f, -1.0f, 0.0f, 1.0f, 0.0f, -1.0f };
                    return levels[(int64_t) (seconds * 10.0) % 6];
                }
            }

            return 0.0f;
        }

    private:
        Signal signal;
        double sampleRate;
        int64_t position = 0;
        uint32_t noise = 0x9e3779b9u;
    };

    /** Non-finite input: which value, in which channels, for how long. */
    struct NonFiniteCase
    {
        const char* name;
        float value;
        bool bothChannels;
        int numBadSamples;   // from the middle of a block on; 0 means one whole block
    };

    inline std::vector<NonFiniteCase> nonFiniteCases()
    {
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        const auto inf = std::numeric_limits<float>::infinity();
        std::vector<NonFiniteCase> cases;

        for (const auto& [valueName, value] : { std::pair<const char*, float> { "NaN", nan }, { "+inf", inf }, { "-inf", -inf } })
            for (const auto both : { false, true })
                for (const auto count : { 1, 0, 3000 })
                    cases.push_back ({ valueName, value, both, count });

        return cases;
    }

    inline std::string describe (const NonFiniteCase& c)
    {
        return std::string (c.name) + (c.bothChannels ? " in both channels" : " in the left channel")
               + (c.numBadSamples == 1 ? ", one sample" : c.numBadSamples == 0 ? ", one whole block" : ", 3000 samples across blocks");
    }
}
