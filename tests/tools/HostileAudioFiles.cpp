/*
 * Builds in memory the audio files that the render tool must refuse, paired with the problem text
 * expected for them. Small builders nest: Writer appends raw fields, fmtChunk and dataChunk turn
 * them into chunks, and riff or aiff wraps those in a container whose outer size is computed from
 * the bytes really there. Claimed sizes and counts are separate arguments from the bytes held, so
 * a case can lie in one field while the rest stays consistent. The FLAC cases start from a really
 * encoded second of sine, then cut, patch or damage it.
 */
#include "HostileAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace HostileAudioFiles
{
    namespace
    {
        // The writing calls return the object itself, so a chunk reads as one chain even on a
        // temporary: block() copies the bytes out before the temporary dies.
        struct Writer
        {
            juce::MemoryOutputStream out;

            Writer& tag (const char* fourCC) { out.write (fourCC, 4); return *this; }
            // Keeps the low 16 bits of v, so an unsigned count fits through the int: 65535 is
            // stored as ff ff.
            Writer& le16 (int v) { out.writeShort ((short) v); return *this; }
            Writer& le32 (juce::uint32 v) { out.writeInt ((int) v); return *this; }
            Writer& le64 (juce::uint64 v) { out.writeInt64 ((juce::int64) v); return *this; }
            Writer& be16 (int v) { out.writeShortBigEndian ((short) v); return *this; }
            Writer& be32 (juce::uint32 v) { out.writeIntBigEndian ((int) v); return *this; }
            Writer& zeros (size_t n) { out.writeRepeatedByte (0, n); return *this; }
            Writer& bytes (const juce::MemoryBlock& b) { out << b; return *this; }
            juce::MemoryBlock block() const { return out.getMemoryBlock(); }
        };

        juce::MemoryBlock fmtChunk (int tag, int channels, int bits, int rate = 48000)
        {
            // A hostile channel count makes the byte rate overflow 32 bits: it wraps, as a writer of the
            // field would store it.
            const auto blockAlign = channels * bits / 8;
            // For 65535 channels of 16 bits blockAlign is 131070, and 48000 times that is
            // 6291360000, stored as 1996392704. The 64-bit product avoids int overflow; le16
            // likewise stores blockAlign as 65534.
            const auto byteRate = (juce::uint32) ((juce::uint64) rate * (juce::uint64) blockAlign);
            return Writer().tag ("fmt ").le32 (16).le16 (tag).le16 (channels).le32 ((juce::uint32) rate)
                           .le32 (byteRate).le16 (blockAlign).le16 (bits).block();
        }

        // A RIFF WAVE file of the given chunks; the RIFF size is what they add up to.
        juce::MemoryBlock riff (const juce::MemoryBlock& chunks)
        {
            return Writer().tag ("RIFF").le32 ((juce::uint32) (chunks.getSize() + 4)).tag ("WAVE").bytes (chunks).block();
        }

        juce::MemoryBlock dataChunk (juce::uint32 claimedBytes, size_t heldBytes)
        {
            return Writer().tag ("data").le32 (claimedBytes).zeros (heldBytes).block();
        }

        juce::MemoryBlock wavOf (int tag, int channels, int bits, int frames)
        {
            const auto bytes = (size_t) (frames * channels * bits / 8);
            return riff (Writer().bytes (fmtChunk (tag, channels, bits)).bytes (dataChunk ((juce::uint32) bytes, bytes)).block());
        }

        // The chunk claims 0xffffff00 (4294967040) bytes but holds 64. The fmt chunk before it and
        // the 400 bytes of audio after it are honest, so the claim is the only lie.
        juce::MemoryBlock metadataClaiming4GiB (const char* fourCC)
        {
            return makeWav (2, 100, Writer().tag (fourCC).le32 (0xffffff00u).zeros (64).block());
        }

        // An AIFF (or AIFC with a compression type) of 16-bit silence at 48 kHz.
        juce::MemoryBlock aiff (int channels, juce::uint32 claimedFrames, int heldFrames, const char* compression = nullptr,
                                int bits = 16)
        {
            Writer comm;
            comm.be16 (channels).be32 (claimedFrames).be16 (bits);
            const juce::uint8 rate48k[10] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
            comm.out.write (rate48k, 10);

            if (compression != nullptr)
                comm.tag (compression).be16 (0);   // an empty name, padded

            const auto commBytes = comm.block();
            // Counts at least one channel: with -1 the product would turn negative and ask for
            // almost 4 GiB of zeros, where 10 frames now give 20 bytes.
            const auto soundBytes = (juce::uint32) (heldFrames * juce::jmax (1, channels) * bits / 8);
            Writer body;
            // The form type is written into body because FORM's size includes it. SSND's size
            // likewise covers its two leading fields, offset and block size, hence the 8.
            body.tag (compression != nullptr ? "AIFC" : "AIFF")
                .tag ("COMM").be32 ((juce::uint32) commBytes.getSize()).bytes (commBytes)
                .tag ("SSND").be32 (soundBytes + 8).be32 (0).be32 (0).zeros (soundBytes);
            const auto bodyBytes = body.block();
            return Writer().tag ("FORM").be32 ((juce::uint32) bodyBytes.getSize()).bytes (bodyBytes).block();
        }

        juce::MemoryBlock flacOfASecond()
        {
            juce::MemoryBlock block;
            juce::AudioBuffer<float> tone (1, 48000);

            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (0, i, 0.25f * (float) std::sin (0.13 * i));

            {
                // The writer owns the stream, and both must be gone before block is returned:
                // their destruction finishes the FLAC file and trims block to the bytes written.
                juce::FlacAudioFormat flac;
                std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                                       48000.0, 1, 16, {}, 0));
                writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
            }

            return block;
        }

        // STREAMINFO's total sample count: 36 bits from byte 21 of the file (after "fLaC" and
        // the block header, 13.5 bytes into the block).
        juce::MemoryBlock withFlacTotal (juce::MemoryBlock flac, juce::uint64 total)
        {
            auto* b = static_cast<juce::uint8*> (flac.getData());
            // Only the low half of byte 21 belongs to the total (its top 4 bits); the high half
            // ends the sample size field and is kept. The lower 32 bits follow big-endian, so
            // 48000 would give 00 00 bb 80.
            b[21] = (juce::uint8) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));
            for (int i = 0; i < 4; ++i)
                b[22 + i] = (juce::uint8) (total >> (24 - 8 * i));
            return flac;
        }
    }

    // The extra chunks go in as they are, whatever sizes they claim. A bare JUNK header claiming
    // 408 bytes before 100 stereo frames swallows the whole data chunk, 8 bytes of header and 400
    // of samples, so following the sizes leads to the end of the file.
    juce::MemoryBlock makeWav (int numChannels, int numFrames, const juce::MemoryBlock& chunksBeforeData)
    {
        const auto bytes = (size_t) numFrames * (size_t) numChannels * 2;
        return riff (Writer().bytes (fmtChunk (1, numChannels, 16)).bytes (chunksBeforeData)
                             .bytes (dataChunk ((juce::uint32) bytes, bytes)).block());
    }

    std::vector<Case> make()
    {
        std::vector<Case> cases;
        const auto add = [&] (const char* name, juce::MemoryBlock bytes, const juce::String& problem)
        {
            cases.push_back ({ name, std::move (bytes), problem });
        };

        // Counts that JUCE's readers and the hosting allocated as they stood.
        add ("wav-65535-channels.wav", riff (Writer().bytes (fmtChunk (1, 65535, 16)).bytes (dataChunk (0, 0)).block()),
             "it has 65535 channels; at most 32 are supported");
        add ("aiff-minus-one-channels.aiff", aiff (-1, 10, 10), "it has -1 channels");

        // Headers that claim more audio than their files hold.
        add ("wav-claims-100-times-its-frames.wav",
             riff (Writer().bytes (fmtChunk (1, 2, 16)).bytes (dataChunk (480000 * 4, 4800 * 4)).block()),
             "its data chunk claims 1920000 bytes, but the file holds only 19200 bytes");
        add ("wav-data-size-ffffffff.wav",
             riff (Writer().bytes (fmtChunk (1, 2, 16)).bytes (dataChunk (0xffffffffu, 4800 * 4)).block()),
             "its data chunk claims 4294967295 bytes");
        // The 32-bit sizes of all ones refer the reader to ds64. Its 28 bytes are the RIFF size,
        // the data size of 2^62, the frame count (2^62 / 4 bytes per frame = 2^60) and an empty
        // table.
        add ("rf64-data-size-2-to-62.wav",
             Writer().tag ("RF64").le32 (0xffffffffu).tag ("WAVE")
                     .tag ("ds64").le32 (28).le64 ((1ull << 62) + 100).le64 (1ull << 62).le64 (1ull << 60).le32 (0)
                     .bytes (fmtChunk (1, 2, 16)).tag ("data").le32 (0xffffffffu).zeros (400).block(),
             "its data chunk claims 4611686018427387904 bytes");
        add ("aiff-comm-claims-more-than-its-sound.aiff", aiff (2, 480000, 4800),
             "its COMM chunk claims 480000 frames, but its sound data holds only 4800");

        // Metadata chunks JUCE's WAV reader allocated whole and read past.
        for (auto [name, fourCC] : { std::pair { "wav-cue-chunk-of-4-gib.wav", "cue " }, std::pair { "wav-bext-chunk-of-4-gib.wav", "bext" },
                                     std::pair { "wav-smpl-chunk-of-4-gib.wav", "smpl" }, std::pair { "wav-inst-chunk-of-4-gib.wav", "inst" } })
            add (name, metadataClaiming4GiB (fourCC), "its '" + juce::String (fourCC) + "' chunk claims 4294967040 bytes");

        // A chunk whose size leads past the data chunk: JUCE's reader found no audio, 0 samples.
        add ("wav-chunk-sizes-skip-the-data.wav", makeWav (2, 100, Writer().tag ("JUNK").le32 (408).block()),
             "it has no data chunk where its chunk sizes lead");

        // Sample formats JUCE reads wrongly or not at all, and formats that are no WAV, AIFF or FLAC.
        add ("wav-16-bit-float.wav", wavOf (3, 2, 16, 100), "it claims 16-bit floating-point samples, a format that does not exist");
        add ("wav-mp3-inside.wav", wavOf (0x55, 2, 16, 100), "it is a WAV file of MP3 audio (format tag 0x0055), which is not supported");
        add ("aifc-64-bit-float.aifc", aiff (2, 100, 100, "fl64", 64), "it is an AIFC file of 64-bit floating-point samples ('fl64')");
        add ("wave64.w64",
             Writer().tag ("riff").le32 (0x11cf912e).le32 (0xdb28d6a5).le32 (0x0000c104).zeros (64).block(),
             "it is a Wave64 (W64) file, which is not supported");
        // An Ogg page header with one segment entry takes 28 bytes, so the packet starts right
        // after the zeros. Its name needs two calls because tag() writes four bytes.
        add ("vorbis.ogg", Writer().tag ("OggS").zeros (24).tag ("\x01vor").tag ("bis\0").zeros (32).block(),
             "it is an Ogg Vorbis file, which is not supported");

        // FLAC whose frames do not hold what STREAMINFO says: JUCE's reader made silence of the rest.
        const auto flac = flacOfASecond();
        // Cutting the end off leaves STREAMINFO intact, so the total of 48000 still stands.
        add ("flac-truncated.flac", juce::MemoryBlock (flac.getData(), flac.getSize() / 3), "its header claims 48000");
        add ("flac-forged-total.flac", withFlacTotal (flac, (1ull << 36) - 1), "it holds 48000 frames, but its header claims 68719476735");

        auto damaged = flac;
        // XOR with a non-zero value is sure to change the byte, and the middle of the file lies in
        // the audio frames, past the header. The expected text stops before the frame number,
        // which depends on the encoder.
        static_cast<juce::uint8*> (damaged.getData())[damaged.getSize() / 2] ^= 0x5a;
        add ("flac-damaged.flac", damaged, "it is damaged or truncated at frame");

        return cases;
    }
}
