#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// The host's stem formats offered by the AAX deliverable, in the order they are walked, with
// the JUCE channel set each stands for and the format index that JUCE's plug-in ID scheme
// gives that channel set.
class AaxStemFormats
{
public:
    struct Format
    {
        uint32_t stemFormat;
        juce::AudioChannelSet channels;
        int formatIndex;   // 1-based position in JUCE's order of channel sets
    };

    /** The 18 stem formats in walking order. */
    static const std::vector<Format>& getAll();

    /** The format index of a channel set: 0 for a disabled bus or a set outside the table. */
    static int getFormatIndex (const juce::AudioChannelSet& channels);

    /** The channel set of a stem format; disabled for a format outside the table. */
    static juce::AudioChannelSet getChannelSet (uint32_t stemFormat);

    /** What a host that gives no stem-format information is offered: stem index 12 or less. */
    static bool isOfferedByDefault (uint32_t stemFormat) noexcept;

    /** The plug-in IDs of a layout: base plus (input index * 256 + output index). */
    static uint32_t getNativePluginID (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);
    static uint32_t getAudioSuitePluginID (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

private:
    static uint32_t getLayoutOffset (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);
};
