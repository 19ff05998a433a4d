#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Writes the Turtle of Sonavex.lv2 (manifest.ttl, dsp.ttl, ui.ttl) from the processor's parameters
// through Lv2ControlPortTable, at build time (Lv2TurtleMain.cpp), so that the ports the host reads
// are those the module serves.
class Lv2TurtleWriter
{
public:
    struct Identity
    {
        juce::String uri, binaryName, name, makerName, makerEmail, makerWebsite, version;
    };

    static juce::String manifest (const Identity& identity);
    static juce::String plugin (const Identity& identity, juce::AudioProcessor& processor);
    /** The X11 UI's features and interfaces (Lv2UiEntry.cpp). */
    static juce::String ui (const Identity& identity);
    static juce::String uiUri (const Identity& identity);

    /** A number as Turtle reads it back to the same float. */
    static juce::String number (float value);
};
