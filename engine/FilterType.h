#pragma once

#include <cstddef>

// The twelve filter types of a band. The value is also the index of the band's type parameter,
// and value + 1 is the item ID in the editor's type box and type menu, so the order is fixed.
enum FilterType : int
{
    NoFilter = 0,
    HighPass,
    HighPass1st,
    LowShelf,
    BandPass,
    AllPass,
    AllPass1st,
    Notch,
    Peak,
    HighShelf,
    LowPass1st,
    LowPass,
    LastFilterType = LowPass
};

// What the plug-in says of each filter type, in the enumeration's order: its name (untranslated;
// shown through TRANS) and which of the band panel's knobs it enables. The panel's choice is
// its own: the low shelf's and the second-order all pass's designs take a quality the panel does
// not offer. The designs themselves are BandFilterDesign's, by the same order.
//
// Plain data without JUCE, so that host-side tools can read it without linking the plug-in.
struct FilterTypeFacts
{
    FilterType type;
    const char* name;
    bool panelSetsQuality;
    bool panelSetsGain;
};

namespace FilterTypes
{
    constexpr size_t count = (size_t) LastFilterType + 1;

    // clang-format off
    constexpr FilterTypeFacts table[count] {
        { NoFilter,    "No Filter",     true,  true  },
        { HighPass,    "High Pass",     true,  false },
        { HighPass1st, "1st High Pass", false, false },
        { LowShelf,    "Low Shelf",     false, true  },
        { BandPass,    "Band Pass",     true,  false },
        { AllPass,     "All Pass",      false, false },
        { AllPass1st,  "1st All Pass",  false, false },
        { Notch,       "Notch",         true,  false },
        { Peak,        "Peak",          true,  true  },
        { HighShelf,   "High Shelf",    true,  true  },
        { LowPass1st,  "1st Low Pass",  false, false },
        { LowPass,     "Low Pass",      true,  false }
    };
    // clang-format on

    /** The facts of a type value; nullptr for a value outside the twelve. */
    constexpr const FilterTypeFacts* find (int type) noexcept
    {
        return type >= 0 && type < (int) count ? &table[type] : nullptr;
    }

    constexpr bool isInEnumerationOrder() noexcept
    {
        for (size_t i = 0; i < count; ++i)
            if ((size_t) table[i].type != i)
                return false;

        return true;
    }

    static_assert (isInEnumerationOrder(), "the table is indexed by the type's value");
}
