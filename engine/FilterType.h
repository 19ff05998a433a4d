#pragma once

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
