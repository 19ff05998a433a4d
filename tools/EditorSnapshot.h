#pragma once

#include <juce_core/juce_core.h>

// A picture of the editor as a user would see it after a render: sonavex-render (which hosts the
// built plug-in and cannot show or capture a hosted editor, a native child window) hands the
// rendered instance's state, its parameter values and the input audio to sonavex-snapshot, which
// runs this with the plug-in's own code in its own process.
//
// It restores the state into a new SonavexAudioProcessor (or applies the parameter values),
// opens an editor at the stored editor size, plays the input through the processor (so the
// analysers see what the rendered instance saw going in and coming out), waits for the analysis
// threads, and paints the editor with JUCE's software renderer into a PNG. Run it on the message
// thread.
class EditorSnapshot
{
public:
    struct Request
    {
        juce::File input;         // the audio that was rendered, any format JUCE reads (WAV, AIFF)
        juce::File rendered;      // optional: the rendered output, to check the picture against
        juce::File state;         // optional: the hosted instance's state (JUCE's VST3 container,
                                  // JUCE's LV2 preset, or the processor's own)
        juce::File parameters;    // optional: "ID<tab>real value" lines, used when there is no
                                  // state the processor can read
        juce::File png;           // the picture to write
    };

    // The picture's output spectrum comes from the processor in this process. When the rendered
    // output is given, `outputMismatchDb` receives how far it lies from that (level of the
    // difference over the played tail, relative to full scale; -inf dB when identical).
    static juce::Result write (const Request& request, double& outputMismatchDb);

    // How much of the input's end is played with the editor open: the analysers' buffers hold
    // one second, and their average spans the last four 4096-sample frames.
    static constexpr double playedSeconds = 0.5;
};
