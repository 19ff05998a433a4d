#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

// The input audio opened for JUCE's readers only once its header has been checked against the
// file (AudioFileInspector) and, for FLAC, its frames counted (FlacStreamCheck); what the reader
// then makes of the header must be what was checked.
class InputAudio
{
public:
    // Takes the stream (a regular file's, or bytes in memory); fails with the reason, e.g.
    // "it has 65535 channels; at most 32 are supported", without the file's name.
    static juce::Result open (std::unique_ptr<juce::InputStream> stream, std::unique_ptr<juce::AudioFormatReader>& reader);
};
