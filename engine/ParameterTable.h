#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/FilterType.h"

// The six bands and the 31 parameters, each fact once: the bands' ID prefixes, colours and
// default settings, each parameter's ID, name, label and range. The processor builds its bands
// and its parameter layout from here; the editor, the render tool and the benchmarks read it.
// (The packaging tests keep a copy of their own of what hosts must see: that copy is the check.)
//
// Plain data without JUCE, so that host-side tools can read it without linking the plug-in.
namespace ParameterTable
{
    struct DefaultBand
    {
        const char* prefix;   // the untranslated start of the band's parameter IDs, and its name
        std::uint32_t colour; // ARGB
        FilterType type;
        float frequency; // Hz
    };

    constexpr size_t numBands = 6;

    // Lowest first.
    // clang-format off
    constexpr DefaultBand bands[numBands] {
        { "Lowest",    0xff0000ff, HighPass,  20.0f    },
        { "Low",       0xffa52a2a, LowShelf,  250.0f   },
        { "Low Mids",  0xff008000, Peak,      500.0f   },
        { "High Mids", 0xffff7f50, Peak,      1000.0f  },
        { "High",      0xffffa500, HighShelf, 5000.0f  },
        { "Highest",   0xffff0000, LowPass,   12000.0f }
    };
    // clang-format on

    constexpr float defaultQuality = 0.707f;
    constexpr float defaultGain = 1.0f;
    constexpr bool defaultActive = true;

    enum class Field
    {
        type,
        frequency,
        quality,
        gain,
        active,
        output
    };

    struct Parameter
    {
        Field field;
        const char* suffix; // a band parameter's ID is the band's prefix, "-" and this; "output" is all of its ID
        const char* name;   // untranslated, as are the labels
        const char* label;
    };

    constexpr Parameter output { Field::output, "output", "Output", "Output level" };

    // In the order of each band's parameter group.
    constexpr size_t numBandParameters = 5;
    // clang-format off
    constexpr Parameter bandParameters[numBandParameters] {
        { Field::type,      "type",      "Filter Type", ""            },
        { Field::frequency, "frequency", "Frequency",   "Frequency"   },
        { Field::quality,   "quality",   "Quality",     "Quality"     },
        { Field::gain,      "gain",      "Gain",        "Band Gain"   },
        { Field::active,    "active",    "Active",      "Band Active" }
    };
    // clang-format on

    constexpr size_t numParameters = 1 + numBands * numBandParameters;

    /** A band parameter's ID as Text (juce::String or std::string). */
    template <typename Text>
    Text bandParameterID (const char* prefix, const Parameter& parameter)
    {
        return Text (prefix) + "-" + parameter.suffix;
    }

    struct Range
    {
        float start, end, interval; // in the real unit: linear gain, Hz, Q
    };

    constexpr Range outputRange { 0.0f, 2.0f, 0.01f };
    constexpr float defaultOutput = 1.0f;

    constexpr Range frequencyRange { 20.0f, 20000.0f, 1.0f };

    // An interval of 0.001 keeps the default 0.707 (and any typed value) a legal value, so a
    // restored or automated quality is not snapped to a coarser grid.
    constexpr Range qualityRange { 0.1f, 10.0f, 0.001f };

    // A band's gain spans -24 dB to +24 dB, and so does the plot.
    constexpr float gainRangeDb = 24.0f;

    /** +24 dB as a linear gain, in single precision as the parameter's range has it (10^1.2). */
    inline float maximumGain() { return std::pow (10.0f, gainRangeDb / 20.0f); }

    inline Range gainRange()
    {
        const auto maximum = maximumGain();
        return { 1.0f / maximum, maximum, 0.001f };
    }
}
