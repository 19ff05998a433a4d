/*
 * Decodes a whole FLAC stream without keeping the audio, to compare the frames it delivers with
 * the number claimed. check() drives the decoder one step at a time; the callbacks feed it bytes,
 * add up frames and note the first error in one shared Decoding, which the loop looks at between
 * steps.
 */
#include "tools/FlacStreamCheck.h"

#if JUCE_USE_FLAC

#include <FLAC/stream_decoder.h>
#include <memory>

namespace
{
    struct Decoding
    {
        juce::InputStream& stream;
        juce::int64 framesDecoded = 0;
        juce::String error;
    };

    FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
    {
        auto& decoding = *static_cast<Decoding*> (context);
        // The cap keeps the request within an int. A negative result becomes 0 below and ends the
        // stream like a real end.
        const auto got = decoding.stream.read (buffer, (int) juce::jmin (*bytes, (size_t) 65536));
        *bytes = (size_t) juce::jmax (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    FLAC__StreamDecoderWriteStatus countFrames (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* context)
    {
        // The block size counts samples per channel, so a stereo block of 4096 adds 4096, not
        // 8192.
        static_cast<Decoding*> (context)->framesDecoded += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* context)
    {
        auto& decoding = *static_cast<Decoding*> (context);

        // Only the first error is kept, since later ones often follow from it. The library's name
        // for it is cut after "_STATUS_", so LOST_SYNC is shown as "lost sync".
        if (decoding.error.isEmpty())
            decoding.error = "it is damaged or truncated at frame " + juce::String (decoding.framesDecoded) + " ("
                             + juce::String (FLAC__StreamDecoderErrorStatusString[status])
                                   .fromLastOccurrenceOf ("_STATUS_", false, false).toLowerCase().replaceCharacter ('_', ' ')
                             + ")";
    }

    struct DecoderDeleter { void operator() (FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete (d); } };
}

juce::String FlacStreamCheck::check (juce::InputStream& stream, juce::int64 claimedFrames)
{
    if (! stream.setPosition (0))
        return "it cannot be read";

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    Decoding decoding { stream, 0, {} };

    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, nullptr, nullptr, nullptr,
                                             countFrames, nullptr, noteError, &decoding) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "the FLAC decoder cannot start";

    // Equality goes round again: with 4800 claimed, reaching 4800 still needs a step to meet the
    // end or find more audio. The first block past the claim stops the loop, which bounds the
    // work.
    while (decoding.error.isEmpty() && decoding.framesDecoded <= claimedFrames)
    {
        if (! FLAC__stream_decoder_process_single (decoder.get()))
        {
            if (decoding.error.isEmpty())
                decoding.error = "it is damaged or truncated at frame " + juce::String (decoding.framesDecoded);
            break;
        }

        if (FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    }

    if (decoding.error.isNotEmpty())
        return decoding.error + "; its header claims " + juce::String (claimedFrames) + " frames";

    if (decoding.framesDecoded != claimedFrames)
        return "it holds " + juce::String (decoding.framesDecoded) + " frames, but its header claims "
               + juce::String (claimedFrames) + " (truncated or damaged)";

    return {};
}

#endif
