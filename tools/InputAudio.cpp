/*
 * Turns a stream into an audio reader in a fixed order: inspect the header, check a FLAC stream
 * further, rewind, create the reader, then compare what it reports with what the inspection found.
 * The stream is only lent to the checks and passes to the reader at the end. A failure before that
 * point leaves the caller's pointer as it was.
 */
#include "tools/InputAudio.h"

#include "tools/AudioFileInspector.h"
#include "tools/FlacStreamCheck.h"
#include "tools/Float64WavReader.h"

namespace
{
    // A manager of its own for each file: the readers it makes do not refer back to it, and no
    // format object outlives the run (a static one would be destroyed after JUCE's leak counters,
    // which then report the formats as leaked).
    std::unique_ptr<juce::AudioFormatReader> createReaderFor (std::unique_ptr<juce::InputStream> stream)
    {
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
       #if JUCE_USE_FLAC
        formats.registerFormat (new juce::FlacAudioFormat(), false);
       #endif

        // The formats are tried in the order they were registered; null comes back when none
        // accepts the stream.
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));
    }
}

juce::Result InputAudio::open (std::unique_ptr<juce::InputStream> stream, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    const auto verdict = AudioFileInspector::inspect (*stream);

    if (! verdict.isReadable())
        return juce::Result::fail (verdict.problem);

    if (verdict.container == AudioFileInspector::Container::flac)
    {
       #if JUCE_USE_FLAC
        if (auto problem = FlacStreamCheck::check (*stream, verdict.numFrames); problem.isNotEmpty())
            return juce::Result::fail (problem);
       #else
        return juce::Result::fail ("it is a FLAC file, which this build does not read");
       #endif
    }

    // The checks read from this same stream and may leave it at any position.
    stream->setPosition (0);

    if (verdict.isFloat64Wav)
        reader = std::make_unique<Float64WavReader> (stream.release(), verdict.sampleRate, verdict.numChannels,
                                                     verdict.dataStart, verdict.numFrames);
    else
        reader = createReaderFor (std::move (stream));

    if (reader == nullptr)
        return juce::Result::fail ("its format is not one JUCE reads (damaged header?)");

    // Written as a negated comparison so that a NaN sample rate is refused along with zero and
    // negative ones. A reader reporting 1000 frames where the chunks hold 900 fails here too.
    if ((int) reader->numChannels != verdict.numChannels || reader->lengthInSamples != verdict.numFrames
        || ! (reader->sampleRate > 0.0))
    {
        // The text is built before the reset because it reads from the reader; after the reset the
        // caller holds null, not a rejected reader.
        const auto seen = juce::String (reader->lengthInSamples) + " frames of " + juce::String ((juce::int64) reader->numChannels);
        reader.reset();
        return juce::Result::fail ("its header is damaged (it reads as " + seen + " channels, its chunks hold "
                                   + juce::String (verdict.numFrames) + " of " + juce::String (verdict.numChannels) + ")");
    }

    return juce::Result::ok();
}
