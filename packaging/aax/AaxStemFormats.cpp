/*
 * Translates between stem formats, JUCE channel sets and plug-in IDs through one table. The
 * lookups scan it from the top and fall back to a disabled set or index 0. The two indices of a
 * layout are packed into one offset, which is added to a different base for each kind of plug-in.
 */
#include "packaging/aax/AaxStemFormats.h"

#include "packaging/aax/layer/FourCharCode.h"
#include "packaging/aax/layer/StemFormat.h"

using namespace aaxlayer;

const std::vector<AaxStemFormats::Format>& AaxStemFormats::getAll()
{
    using Set = juce::AudioChannelSet;

    // The DTS 7.x formats are JUCE's plain 7.0 and 7.1 sets, which come before the SDDS ones in
    // JUCE's order: hence indices 12, 13, 10, 11 in the middle of the list.
    static const std::vector<Format> formats {
        { stemMono,        Set::mono(),                 1 },
        { stemStereo,      Set::stereo(),               2 },
        { stemLCR,         Set::createLCR(),            3 },
        { stemLCRS,        Set::createLCRS(),           4 },
        { stemQuad,        Set::quadraphonic(),         5 },
        { stem5_0,         Set::create5point0(),        6 },
        { stem5_1,         Set::create5point1(),        7 },
        { stem6_0,         Set::create6point0(),        8 },
        { stem6_1,         Set::create6point1(),        9 },
        { stem7_0SDDS,     Set::create7point0SDDS(),   12 },
        { stem7_1SDDS,     Set::create7point1SDDS(),   13 },
        { stem7_0DTS,      Set::create7point0(),       10 },
        { stem7_1DTS,      Set::create7point1(),       11 },
        { stem7_0_2,       Set::create7point0point2(), 14 },
        { stem7_1_2,       Set::create7point1point2(), 15 },
        { stemAmbisonics1, Set::ambisonic (1),         16 },
        { stemAmbisonics2, Set::ambisonic (2),         17 },
        { stemAmbisonics3, Set::ambisonic (3),         18 },
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays valid.
    return formats;
}

int AaxStemFormats::getFormatIndex (const juce::AudioChannelSet& channels)
{
    for (const auto& format : getAll())
        if (format.channels == channels)
            return format.formatIndex;

    return 0;
}

juce::AudioChannelSet AaxStemFormats::getChannelSet (uint32_t stemFormat)
{
    for (const auto& format : getAll())
        if (format.stemFormat == stemFormat)
            return format.channels;

    // AaxParameters::initialise() relies on this result to refuse a stem format it cannot serve.
    return juce::AudioChannelSet::disabled();
}

bool AaxStemFormats::isOfferedByDefault (uint32_t stemFormat) noexcept
{
    return getStemIndex (stemFormat) <= 12;
}

uint32_t AaxStemFormats::getLayoutOffset (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    // Indices stay below 256, so each pair gives its own offset: mono in and stereo out is 1 * 256
    // + 2 = 258, the reverse 2 * 256 + 1 = 513. Changing an index in the table changes the IDs
    // built from it.
    return uint32_t (getFormatIndex (input) * 256 + getFormatIndex (output));
}

uint32_t AaxStemFormats::getNativePluginID (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    return fourCharCode ("jcaa") + getLayoutOffset (input, output);
}

// The offset is the same as for the native ID, so the two IDs of a layout differ only by their
// bases.
uint32_t AaxStemFormats::getAudioSuitePluginID (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    return fourCharCode ("jyaa") + getLayoutOffset (input, output);
}
