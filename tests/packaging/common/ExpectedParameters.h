#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The 31 parameters as every host must see them, in order: the product's own table restated
// for the packaging tests, which must not take it from the code they check.
struct ExpectedParameter
{
    std::string id;       // string ID
    std::string name;     // title
    std::string label;    // units
    std::string groupId;  // "global", "band0" ... "band5"
    std::string groupName;
    double minimum, maximum, defaultValue; // plain values
    double interval;                       // the grid of legal values from the minimum
    int stepCount;                         // VST3 step count: 0 continuous, n - 1 for n choices

    /** The nearest legal value: hosts see every value, the default too, snapped to the grid. */
    double snap (double plain) const
    {
        return std::clamp (minimum + interval * std::floor ((plain - minimum) / interval + 0.5), minimum, maximum);
    }

    double normalise (double plain) const { return (plain - minimum) / (maximum - minimum); }
    double normalisedDefault() const { return normalise (snap (defaultValue)); }
};

struct ExpectedBand
{
    const char* prefix;
    int type;         // index of the filter type
    double frequency; // Hz
};

inline const std::vector<ExpectedBand>& expectedBands()
{
    static const std::vector<ExpectedBand> bands {
        { "Lowest", 1, 20.0 }, { "Low", 3, 250.0 }, { "Low Mids", 8, 500.0 },
        { "High Mids", 8, 1000.0 }, { "High", 9, 5000.0 }, { "Highest", 11, 12000.0 }
    };
    return bands;
}

/** The filter types' names, in the order of their index. */
inline const std::vector<std::string>& expectedFilterTypeNames()
{
    static const std::vector<std::string> names { "No Filter", "High Pass", "1st High Pass", "Low Shelf", "Band Pass", "All Pass",
                                                  "1st All Pass", "Notch", "Peak", "High Shelf", "1st Low Pass", "Low Pass" };
    return names;
}

inline double maximumBandGain() { return (double) std::pow (10.0f, 1.2f); }          // +24 dB, as float
inline double minimumBandGain() { return (double) (1.0f / std::pow (10.0f, 1.2f)); } // -24 dB, as float

inline const std::vector<ExpectedParameter>& expectedParameters()
{
    static const std::vector<ExpectedParameter> parameters = []
    {
        std::vector<ExpectedParameter> result;
        result.push_back ({ "output", "Output", "Output level", "global", "Globals", 0.0, 2.0, 1.0, 0.01, 0 });

        for (size_t i = 0; i < expectedBands().size(); ++i)
        {
            const auto& band = expectedBands()[i];
            const std::string prefix = band.prefix, group = "band" + std::to_string (i);

            result.push_back ({ prefix + "-type", "Filter Type", "", group, prefix, 0.0, 11.0, (double) band.type, 1.0, 11 });
            result.push_back ({ prefix + "-frequency", "Frequency", "Frequency", group, prefix, 20.0, 20000.0, band.frequency, 1.0, 0 });
            result.push_back ({ prefix + "-quality", "Quality", "Quality", group, prefix, 0.1, 10.0, (double) 0.707f, 0.001, 0 });
            result.push_back ({ prefix + "-gain", "Gain", "Band Gain", group, prefix, minimumBandGain(), maximumBandGain(), 1.0, 0.001, 0 });
            result.push_back ({ prefix + "-active", "Active", "Band Active", group, prefix, 0.0, 1.0, 1.0, 1.0, 1 });
        }

        return result;
    }();

    return parameters;
}

inline const ExpectedParameter& expectedParameter (const std::string& id)
{
    for (const auto& parameter : expectedParameters())
        if (parameter.id == id)
            return parameter;

    static const ExpectedParameter none {};
    return none;
}

/** The LV2 control port of a parameter: its ID with every character an LV2 symbol cannot hold
    replaced by '_' ("Low Mids-gain" is "Low_Mids_gain"). */
inline std::string expectedPortSymbol (const std::string& id)
{
    std::string symbol = id;

    for (auto& c : symbol)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            c = '_';

    return symbol;
}
