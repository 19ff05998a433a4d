/*
 * Judges from the headers of a WAV, RF64, AIFF, AIFC or FLAC file whether its audio can be read,
 * and returns a Verdict with the audio's shape or the reason for refusing it. inspect() picks the
 * path by the first bytes. For WAV and AIFF a walk over the chunks collects the facts, then the
 * format is checked, and only then is the frame size worked out, as its division needs checked
 * channel and bit counts. The checks pass a problem up as text, empty for none, and refuse() turns
 * it into a Verdict.
 */
#include "tools/AudioFileInspector.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
    using Verdict = AudioFileInspector::Verdict;
    using Container = AudioFileInspector::Container;

    // Metadata larger than this is no metadata: JUCE's WAV reader allocates each chunk whole and
    // passes its length on as an int.
    constexpr juce::uint64 maxMetadataChunkBytes = 64 * 1024 * 1024;
    constexpr double maxSampleRate = 1536000.0;

    // Random access with bounds: every read seeks first, so reads may come in any order. It only
    // refers to the stream, which must outlive it.
    struct Bytes
    {
        juce::InputStream& stream;
        juce::int64 size;

        // False when the range does not lie wholly in the file or the stream gives fewer bytes. In
        // a 100-byte file, 4 bytes at offset 96 can be read, at 97 not.
        bool read (juce::int64 offset, void* out, int n) const
        {
            return offset >= 0 && offset + n <= size && stream.setPosition (offset) && stream.read (out, n) == n;
        }

        template <size_t n>
        bool read (juce::int64 offset, std::array<juce::uint8, n>& out) const
        {
            return read (offset, out.data(), (int) n);
        }
    };

    juce::uint32 le32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint16 le16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint64 le64 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt64 (p); }
    juce::uint32 be32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
    juce::uint16 be16 (const juce::uint8* p) { return juce::ByteOrder::bigEndianShort (p); }

    bool is (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, std::strlen (tag)) == 0; }

    // Bytes outside printable ASCII are shown in hex, so a damaged ID cannot garble the message:
    // a, b, 0, c becomes 'ab\x00c'.
    juce::String fourCC (const juce::uint8* p)
    {
        juce::String s;

        for (int i = 0; i < 4; ++i)
            s << (p[i] >= 0x20 && p[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) p[i])
                                              : "\\x" + juce::String::toHexString ((int) p[i]).paddedLeft ('0', 2));

        return "'" + s + "'";
    }

    juce::String bytesText (juce::uint64 n) { return juce::String ((juce::int64) n) + " bytes"; }

    Verdict refuse (const juce::String& why)
    {
        Verdict v;
        v.problem = why;
        return v;
    }

    // A chunk must fit in the file; only the audio data may be large.
    juce::String checkChunkSize (const juce::String& chunk, juce::uint64 length, juce::uint64 available,
                                 juce::int64 position, bool holdsTheAudio)
    {
        if (length > available)
            return chunk + " claims " + bytesText (length) + ", but the file holds only " + bytesText (available)
                   + " after its start at byte " + juce::String (position) + " (truncated or damaged)";

        if (! holdsTheAudio && length > maxMetadataChunkBytes)
            return chunk + " claims " + bytesText (length) + ", more than any metadata needs (damaged?)";

        return {};
    }

    // The count can be below zero, as AIFF's is read as a signed number. The lower limit also
    // keeps the later divisions by the frame size from dividing by zero.
    juce::String checkChannels (int numChannels)
    {
        if (numChannels < 1)
            return "it has " + juce::String (numChannels) + " channels (damaged header?)";

        if (numChannels > AudioFileInspector::maxChannels)
            return "it has " + juce::String (numChannels) + " channels; at most "
                   + juce::String (AudioFileInspector::maxChannels) + " are supported";

        return {};
    }

    juce::String checkSampleRate (double rate)
    {
        // Written as a negated range so that a NaN fails too. An AIFF rate too large for a double
        // arrives as infinity and fails the upper limit.
        if (! (rate >= 1.0 && rate <= maxSampleRate))
            return "its sample rate of " + juce::String (rate) + " Hz is not one it can have (damaged header?)";

        return {};
    }

    juce::String checkPcmBits (int bits)
    {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return "it holds " + juce::String (bits) + "-bit integer samples; 8, 16, 24 and 32 bits are supported";

        return {};
    }

    // 64-bit WAV is read by our own reader; JUCE reads 64-bit AIFC not at all.
    juce::String checkFloatBits (int bits)
    {
        if (bits == 64)
            return "it holds 64-bit floating-point samples, which are not supported here (32-bit floating point is)";

        if (bits != 32)
            return "it claims " + juce::String (bits) + "-bit floating-point samples, a format that does not exist"
                   " (damaged header?)";

        return {};
    }

    juce::String nameOfWavFormatTag (int tag)
    {
        switch (tag)
        {
            case 0x0002: return "Microsoft ADPCM";
            case 0x0006: return "A-law";
            case 0x0007: return "mu-law";
            case 0x0011: return "IMA ADPCM";
            case 0x0031: return "GSM 6.10";
            case 0x0050: return "MPEG";
            case 0x0055: return "MP3";
            case 0x00ff: return "AAC";
            case 0x2000: return "AC-3";
            case 0xf1ac: return "FLAC";
            case 0x674f: case 0x6750: case 0x6751: case 0x676f: case 0x6770: case 0x6771: return "Ogg Vorbis";
            default:     return "compressed";
        }
    }

    // The chunks JUCE's WAV reader handles by name; at any other chunk of length 0 it stops
    // reading the chunk list, so the inspection stops there too.
    bool isChunkJuceReads (const juce::uint8* id)
    {
        for (auto* name : { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
            if (is (id, name))
                return true;

        return false;
    }

    // Walks the entries of an adtl list, the texts and ranges that belong to cue points. An entry
    // of 12 bytes at position 80 fits a list that ends at 100 (80 + 8 + 12); one of 13 does not.
    juce::String checkAdtlList (const Bytes& file, juce::int64 start, juce::int64 end)
    {
        for (auto position = start; position + 8 <= end;)
        {
            std::array<juce::uint8, 8> header {};

            if (! file.read (position, header))
                break;

            const auto length = (juce::uint64) le32 (header.data() + 4);
            // labl and note start with a 4-byte cue point ID, ltxt with 20 bytes of fixed fields;
            // a shorter entry cannot hold them.
            const auto minimum = is (header.data(), "ltxt") ? 20u : (is (header.data(), "labl") || is (header.data(), "note")) ? 4u : 0u;

            if ((juce::int64) (position + 8 + (juce::int64) length) > end || length < minimum)
                return "its cue " + fourCC (header.data()) + " entry at byte " + juce::String (position)
                       + " claims " + bytesText (length) + ", which its LIST chunk does not hold (damaged?)";

            position += 8 + (juce::int64) (length + (length & 1));
        }

        return {};
    }

    // Where a WAV file's chunk list lies; an RF64 file gives its sizes in its ds64 chunk.
    struct WavChunkList
    {
        // Chunks start after the 12 bytes of RIFF, size and WAVE.
        juce::int64 position = 12, end = 0;
        juce::uint64 rf64DataSize = 0;
    };

    juce::String findWavChunkList (const Bytes& file, bool isRF64, WavChunkList& list)
    {
        std::array<juce::uint8, 12> riff {};
        file.read (0, riff);
        // The stored size does not count the first 8 bytes: a 44-byte file says 36. The read above
        // needs no test, as inspect() has already seen these 12 bytes.
        list.end = 8 + (juce::int64) le32 (riff.data() + 4);

        if (isRF64)
        {
            std::array<juce::uint8, 28> ds64 {};

            if (! file.read (12, ds64) || ! is (ds64.data(), "ds64") || le32 (ds64.data() + 4) < 28)
                return "it is an RF64 file without a valid ds64 chunk (damaged?)";

            const auto length = (juce::int64) le32 (ds64.data() + 4);
            // Limited to the file size while still unsigned, so that a huge 64-bit value does not
            // turn negative in the cast.
            list.end = 8 + (juce::int64) juce::jmin (le64 (ds64.data() + 8), (juce::uint64) file.size);
            list.rf64DataSize = le64 (ds64.data() + 16);
            // ds64 starts at 12 and its content at 20; with 28 bytes of content, the next chunk is
            // at 48.
            list.position = 20 + length + (length & 1);
        }

        // A size beyond the end of the file is only cut back here; the walk refuses a chunk that
        // does not fit.
        list.end = juce::jmin (list.end, file.size);
        return {};
    }

    struct WavFormat
    {
        bool found = false;
        int tag = 0, channels = 0, bits = 0;
        double rate = 0;
    };

    // Takes the fields from the first 16 bytes. The byte rate and block size at bytes 8 to 13 are
    // passed over, as the frame size is worked out from channels and bits.
    juce::String readWavFormat (const Bytes& file, juce::int64 body, juce::uint64 length, WavFormat& format)
    {
        std::array<juce::uint8, 40> fmt {};

        if (length < 16 || ! file.read (body, fmt.data(), 16))
            return "its fmt chunk is too short (damaged?)";

        format.found = true;
        format.tag = le16 (fmt.data());
        format.channels = le16 (fmt.data() + 2);
        format.rate = (double) le32 (fmt.data() + 4);
        format.bits = le16 (fmt.data() + 14);

        if (format.tag == 0xfffe)
        {
            // WAVE_FORMAT_EXTENSIBLE: the real format is the first two bytes of the sub-format
            // GUID (PCM 1, float 3, JUCE's ambisonic PCM 1 too).
            if (length < 40 || ! file.read (body, fmt))
                return "its extensible fmt chunk is too short (damaged?)";

            // The sub-format starts at byte 24, after the 16 plain bytes, the extension size, the
            // valid bits and the channel mask (16 + 2 + 2 + 4).
            format.tag = le16 (fmt.data() + 24);
        }

        return {};
    }

    // What the walk through a WAV file's chunks found.
    struct WavChunks
    {
        WavFormat format;
        juce::int64 dataStart = -1;
        juce::uint64 dataBytes = 0;
    };

    // Goes on past the audio, so a chunk behind it that does not fit the file is refused too.
    // found keeps what has turned up; a missing fmt or data chunk is left for the caller to
    // notice.
    juce::String walkWavChunks (const Bytes& file, bool isRF64, WavChunks& found)
    {
        WavChunkList list;

        if (auto problem = findWavChunkList (file, isRF64, list); problem.isNotEmpty())
            return problem;

        for (auto position = list.position; position + 8 <= list.end;)
        {
            std::array<juce::uint8, 8> header {};
            file.read (position, header);
            const auto* id = header.data();
            const auto isData = is (id, "data");
            // An RF64 file's data can be larger than 32 bits can say, so the size from ds64 comes
            // first.
            const auto length = isData && isRF64 && list.rf64DataSize > 0 ? list.rf64DataSize : (juce::uint64) le32 (id + 4);
            const auto body = position + 8;
            // The loop condition keeps body within the file, so the difference cannot fall below
            // zero and wrap.
            const auto available = (juce::uint64) (file.size - body);

            if (auto problem = checkChunkSize (isData ? juce::String ("its data chunk") : "its " + fourCC (id) + " chunk",
                                               length, available, position, isData);
                problem.isNotEmpty())
                return problem;

            if (is (id, "fmt "))
            {
                if (auto problem = readWavFormat (file, body, length, found.format); problem.isNotEmpty())
                    return problem;
            }
            else if (is (id, "LIST"))
            {
                std::array<juce::uint8, 4> type {};

                if (length >= 4 && file.read (body, type) && is (type.data(), "adtl"))
                    if (auto problem = checkAdtlList (file, body + 4, body + (juce::int64) length); problem.isNotEmpty())
                        return problem;
            }
            else if (isData && found.dataStart < 0)
            {
                // The first data chunk counts. A later one matches no branch and is stepped over.
                found.dataStart = body;
                found.dataBytes = length;
            }
            else if (length == 0 && ! isChunkJuceReads (id))
            {
                break;
            }

            // The size was checked against the file above, so the sum stays in range. Odd chunks
            // are followed by a pad byte: 5 bytes at 100 put the next chunk at 106.
            position = body + (juce::int64) (length + (length & 1));
        }

        return {};
    }

    // The sample format against what JUCE's WAV reader reads correctly (and our 64-bit reader).
    juce::String checkWavFormat (const WavFormat& format)
    {
        if (! format.found)
            return "it is a WAV file without a fmt chunk (damaged?)";

        if (auto problem = checkChannels (format.channels); problem.isNotEmpty())
            return problem;

        if (auto problem = checkSampleRate (format.rate); problem.isNotEmpty())
            return problem;

        if (format.tag == 1)
            return checkPcmBits (format.bits);

        if (format.tag == 3)
            return format.bits == 64 ? juce::String() : checkFloatBits (format.bits);

        return "it is a WAV file of " + nameOfWavFormatTag (format.tag) + " audio (format tag 0x"
               + juce::String::toHexString (format.tag).paddedLeft ('0', 4)
               + "), which is not supported (PCM and 32-bit floating point are)";
    }

    Verdict inspectWav (const Bytes& file, bool isRF64)
    {
        WavChunks chunks;

        if (auto problem = walkWavChunks (file, isRF64, chunks); problem.isNotEmpty())
            return refuse (problem);

        const auto& format = chunks.format;

        if (auto problem = checkWavFormat (format); problem.isNotEmpty())
            return refuse (problem);

        if (chunks.dataStart < 0)
            return refuse ("it has no data chunk where its chunk sizes lead (damaged?)");

        Verdict verdict;
        verdict.container = Container::wav;
        verdict.isFloat64Wav = format.tag == 3 && format.bits == 64;
        verdict.numChannels = format.channels;
        // Rounded down, so an incomplete last frame is dropped: 1000 bytes of 24-bit stereo are
        // 1000 / 6 = 166 frames. checkWavFormat has made sure that the divisor is not zero.
        verdict.numFrames = (juce::int64) (chunks.dataBytes / (juce::uint64) (format.channels * format.bits / 8));
        verdict.sampleRate = format.rate;
        verdict.dataStart = chunks.dataStart;
        return verdict;
    }

    // The 80-bit IEEE 754 extended number of an AIFF's sample rate.
    double readExtended (const juce::uint8* p)
    {
        // The value is a whole 64-bit mantissa times a power of two. 44100 is stored with exponent
        // 16398 and mantissa 0xAC44 shifted up 48 bits; 16398 - 16383 - 63 = -48 shifts it back to
        // 0xAC44, which is 44100.
        const auto exponent = (int) (be16 (p) & 0x7fff) - 16383 - 63;
        const auto mantissa = ((juce::uint64) be32 (p + 2) << 32) | be32 (p + 6);
        const auto value = std::ldexp ((double) mantissa, exponent);
        return (p[0] & 0x80) != 0 ? -value : value;
    }

    struct AiffCommon
    {
        bool found = false;
        int channels = 0, bits = 0;
        juce::int64 frames = 0;
        double rate = 0;
        // Empty for plain AIFF and for an AIFC whose COMM chunk ends before it; checkAiffFormat
        // then expects integer samples.
        std::string compression;
    };

    juce::String readAiffCommon (const Bytes& file, juce::int64 body, juce::uint64 length, bool isAifc, AiffCommon& comm)
    {
        std::array<juce::uint8, 22> chunk {};

        // Channels, frames, bits and rate take 2 + 4 + 2 + 10 = 18 bytes; AIFC adds the
        // compression type at byte 18.
        if (length < 18 || ! file.read (body, chunk.data(), 18))
            return "its COMM chunk is too short (damaged?)";

        comm.found = true;
        comm.channels = (juce::int16) be16 (chunk.data());
        comm.frames = (juce::int64) be32 (chunk.data() + 2);
        comm.bits = (juce::int16) be16 (chunk.data() + 6);
        comm.rate = readExtended (chunk.data() + 8);

        if (isAifc && length >= 22 && file.read (body, chunk))
            comm.compression.assign (reinterpret_cast<const char*> (chunk.data() + 18), 4);

        return {};
    }

    // Reads the COMM chunk and the length of the sound data in the SSND chunk (-1: none).
    juce::String walkAiffChunks (const Bytes& file, bool isAifc, AiffCommon& comm, juce::int64& soundBytes)
    {
        std::array<juce::uint8, 12> form {};
        file.read (0, form);
        const auto end = juce::jmin ((juce::int64) 8 + (juce::int64) be32 (form.data() + 4), file.size);

        for (juce::int64 position = 12; position + 8 <= end;)
        {
            std::array<juce::uint8, 8> header {};
            file.read (position, header);
            const auto* id = header.data();
            const auto length = (juce::uint64) be32 (id + 4);
            const auto body = position + 8;
            const auto available = (juce::uint64) (file.size - body);

            if (auto problem = checkChunkSize ("its " + fourCC (id) + " chunk", length, available, position, is (id, "SSND"));
                problem.isNotEmpty())
                return problem;

            if (is (id, "COMM"))
            {
                if (auto problem = readAiffCommon (file, body, length, isAifc, comm); problem.isNotEmpty())
                    return problem;
            }
            else if (is (id, "SSND"))
            {
                std::array<juce::uint8, 8> offsets {};

                // The content starts with two 4-byte numbers, the first of them the bytes to skip
                // before the sound. The length is tested first, as length - 8 would wrap for
                // anything shorter.
                if (length < 8 || ! file.read (body, offsets) || (juce::uint64) be32 (offsets.data()) > length - 8)
                    return "its SSND chunk's offset lies outside it (damaged?)";

                soundBytes = (juce::int64) (length - 8 - be32 (offsets.data()));
            }

            const auto chunkEnd = body + (juce::int64) length;
            position = chunkEnd + (chunkEnd & 1);
        }

        return {};
    }

    // The sample format against what JUCE's AIFF reader reads correctly.
    juce::String checkAiffFormat (const AiffCommon& comm)
    {
        if (! comm.found)
            return "it is an AIFF file without a COMM chunk (damaged?)";

        if (auto problem = checkChannels (comm.channels); problem.isNotEmpty())
            return problem;

        if (auto problem = checkSampleRate (comm.rate); problem.isNotEmpty())
            return problem;

        const auto& compression = comm.compression;
        const auto isFloat = compression == "fl32" || compression == "FL32";
        const auto shown = compression.empty() ? juce::String() : fourCC (reinterpret_cast<const juce::uint8*> (compression.data()));

        // NONE, twos and sowt all hold plain integer samples and differ at most in byte order.
        if (! compression.empty() && ! isFloat && compression != "NONE" && compression != "twos" && compression != "sowt")
        {
            const auto isFloat64 = compression == "fl64" || compression == "FL64";
            const auto what = isFloat64 ? "of 64-bit floating-point samples (" + shown + ")" : "compressed as " + shown;
            return "it is an AIFC file " + what + ", which is not supported (uncompressed and 32-bit floating-point AIFC are)";
        }

        return isFloat ? checkFloatBits (comm.bits) : checkPcmBits (comm.bits);
    }

    Verdict inspectAiff (const Bytes& file, bool isAifc)
    {
        AiffCommon comm;
        juce::int64 soundBytes = -1;

        if (auto problem = walkAiffChunks (file, isAifc, comm, soundBytes); problem.isNotEmpty())
            return refuse (problem);

        if (auto problem = checkAiffFormat (comm); problem.isNotEmpty())
            return refuse (problem);

        if (soundBytes < 0)
            return refuse ("it has no SSND chunk where its chunk sizes lead (damaged?)");

        const auto bytesPerFrame = comm.channels * comm.bits / 8;

        // 16-bit stereo has 4 bytes per frame, so 4000 bytes of sound hold 1000 frames: a claim of
        // 1001 is refused, one of 900 is taken as it stands.
        if (comm.frames > soundBytes / bytesPerFrame)
            return refuse ("its COMM chunk claims " + juce::String (comm.frames) + " frames, but its sound data holds only "
                           + juce::String (soundBytes / bytesPerFrame) + " (truncated or damaged)");

        Verdict verdict;
        verdict.container = Container::aiff;
        verdict.numChannels = comm.channels;
        verdict.numFrames = comm.frames;
        return verdict;
    }

    // Walks the metadata blocks from behind the 4-byte fLaC marker up to the one flagged as last;
    // the audio frames are not looked at. Each step moves on by at least 4 bytes, so a damaged
    // file ends the loop at the end of the file at the latest.
    Verdict inspectFlac (const Bytes& file)
    {
        Verdict verdict;
        verdict.container = Container::flac;
        auto foundInfo = false;

        for (juce::int64 position = 4;;)
        {
            std::array<juce::uint8, 4> header {};

            if (! file.read (position, header))
                return refuse ("its metadata blocks run past the end of the file (truncated or damaged)");

            // The top bit of the first byte marks the last block, the other seven give its type.
            // The length is a 24-bit number.
            const auto type = header[0] & 0x7f;
            const auto length = (juce::int64) ((header[1] << 16) | (header[2] << 8) | header[3]);

            if (position + 4 + length > file.size)
                return refuse ("its metadata block at byte " + juce::String (position) + " claims " + bytesText ((juce::uint64) length)
                               + ", more than the file holds (truncated or damaged)");

            if (type == 0)
            {
                std::array<juce::uint8, 34> info {};

                if (length < 34 || ! file.read (position + 4, info))
                    return refuse ("its STREAMINFO block is too short (damaged?)");

                // The rate takes 20 bits across three bytes: 0A, C4 and the upper half of 4x give
                // 0x0AC44, which is 44100.
                const auto rate = (int) ((info[10] << 12) | (info[11] << 4) | (info[12] >> 4));
                // Stored as the count minus one in 3 bits, so it lies between 1 and 8.
                const auto channels = ((info[12] >> 1) & 7) + 1;
                verdict.numChannels = channels;
                // A 36-bit number: 4 bits from byte 13 above the 32 bits that follow.
                verdict.numFrames = ((juce::int64) (info[13] & 0x0f) << 32) | be32 (info.data() + 14);
                foundInfo = true;

                if (auto problem = checkSampleRate (rate); problem.isNotEmpty())
                    return refuse (problem);
            }

            // Position 4 is the first block; the FLAC format wants STREAMINFO there.
            if (position == 4 && ! foundInfo)
                return refuse ("it is a FLAC file whose first metadata block is no STREAMINFO (damaged?)");

            position += 4 + length;

            if ((header[0] & 0x80) != 0)
                break;
        }

        // FLAC uses 0 for a length that was not known when the file was written.
        if (verdict.numFrames == 0)
            return refuse ("its STREAMINFO gives no length (a streamed FLAC), which is not supported");

        return verdict;
    }

    // Gives a known but unsupported format its name, for a clearer message. The size tests matter
    // because head is filled with zeros behind the bytes really read. inspect() has already taken
    // out WAVE, AIFF and AIFC, so RIFF and FORM here mean other types.
    Verdict nameOtherFormat (const juce::uint8* head, juce::int64 size)
    {
        const auto unsupported = [] (const juce::String& name)
        {
            return refuse ("it is " + name + ", which is not supported (WAV, AIFF and FLAC are)");
        };

        if (size >= 16 && is (head, "riff") && head[4] == 0x2e && head[5] == 0x91 && head[6] == 0xcf && head[7] == 0x11)
            return unsupported ("a Wave64 (W64) file");

        if (size >= 36 && is (head, "OggS"))
        {
            // An Ogg page header of 27 bytes and one segment length put the first packet at byte
            // 28; the longest marker tested, of 8 bytes, ends at 36.
            if (std::memcmp (head + 28, "\x01vorbis", 7) == 0)  return unsupported ("an Ogg Vorbis file");
            if (std::memcmp (head + 28, "OpusHead", 8) == 0)     return unsupported ("an Ogg Opus file");
            // The literal is split because F would otherwise be read as a further hex digit of the
            // escape.
            if (std::memcmp (head + 28, "\x7f" "FLAC", 5) == 0)  return unsupported ("an Ogg FLAC file");
            return unsupported ("an Ogg file");
        }

        // MPEG audio frames start with eleven set bits: 0xff and the top three of the next byte.
        if (size >= 4 && (is (head, "ID3") || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0)))
            return unsupported ("an MP3 (MPEG audio) file");

        if (size >= 12 && is (head + 4, "ftyp"))  return unsupported ("an MP4/M4A file");
        if (size >= 4 && is (head, "caff"))       return unsupported ("a Core Audio (CAF) file");
        if (size >= 4 && is (head, ".snd"))       return unsupported ("a Sun/NeXT audio (AU) file");
        if (size >= 4 && is (head, "wvpk"))       return unsupported ("a WavPack file");
        if (size >= 4 && is (head, "MAC "))       return unsupported ("a Monkey's Audio (APE) file");
        if (size >= 12 && is (head, "FORM"))      return unsupported ("an IFF file of type " + fourCC (head + 8));
        if (size >= 12 && is (head, "RIFF"))      return unsupported ("a RIFF file of type " + fourCC (head + 8) + ", not WAVE");

        return refuse ("it is not a WAV, AIFF or FLAC file");
    }
}

AudioFileInspector::Verdict AudioFileInspector::inspect (juce::InputStream& stream)
{
    const Bytes file { stream, stream.getTotalLength() };
    std::array<juce::uint8, 36> head {};
    // An unknown length of -1 makes this negative too, so the size is tested before the read.
    const auto headSize = (int) juce::jmin ((juce::int64) head.size(), file.size);

    if (file.size < 0 || ! stream.setPosition (0) || stream.read (head.data(), headSize) != headSize)
        return refuse ("it cannot be read");

    if (headSize >= 12 && (is (head.data(), "RIFF") || is (head.data(), "RF64")) && is (head.data() + 8, "WAVE"))
        return inspectWav (file, is (head.data(), "RF64"));

    if (headSize >= 12 && is (head.data(), "FORM") && (is (head.data() + 8, "AIFF") || is (head.data() + 8, "AIFC")))
        return inspectAiff (file, is (head.data() + 8, "AIFC"));

    if (headSize >= 4 && is (head.data(), "fLaC"))
        return inspectFlac (file);

    return nameOtherFormat (head.data(), headSize);
}
