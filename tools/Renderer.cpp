/*
 * Pulls audio block by block from a Source, runs it through the plug-in and writes it as WAV
 * through the output's descriptor. The two factory functions wrap a file reader or a memory buffer
 * in the same read function, so the render loop need not tell them apart. The loop runs for the
 * source's length plus the latency and drops as many samples at the start, which leaves the file
 * exactly as long as the source. A 32-bit file then gets its header rewritten, which has to wait
 * until the writer is gone.
 */
#include "tools/Renderer.h"

#include <array>
#include <cstring>
#include <unistd.h>

#include "tools/FileDescriptorOutputStream.h"

Renderer::Source Renderer::fromReader (juce::AudioFormatReader& reader, const juce::String& name,
                                       std::function<bool()> wasCutShort)
{
    Source source;
    source.name = name;
    source.sampleRate = reader.sampleRate;
    source.numChannels = (int) reader.numChannels;
    source.lengthInSamples = reader.lengthInSamples;
    source.wasCutShort = std::move (wasCutShort);
    // Captures the reader by reference: it must outlive this Source and every copy of it.
    source.read = [&reader] (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
    {
        return reader.read (dest.getArrayOfWritePointers(), dest.getNumChannels(), start, numSamples);
    };
    return source;
}

Renderer::Source Renderer::fromBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    Source source;
    source.name = "the demo signal";
    source.sampleRate = sampleRate;
    source.numChannels = buffer.getNumChannels();
    source.lengthInSamples = buffer.getNumSamples();
    // Holds a reference as well, so the buffer must outlive the Source. Nothing is checked here:
    // callers must ask for no more channels than the buffer has and stay within its length. The
    // cast of start is lossless within that length, since a buffer's length is itself an int.
    source.read = [&buffer] (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
    {
        for (int channel = 0; channel < dest.getNumChannels(); ++channel)
            dest.copyFrom (channel, 0, buffer, channel, (int) start, numSamples);

        return true;
    };
    return source;
}

juce::Result Renderer::render (HostedPlugin& plugin, const Source& source, OutputFile& output,
                               int bitsPerSample, const std::function<void (double)>& progress)
{
    if (auto created = output.create(); created.failed())
        return created;

    // A raw pointer, because the writer takes ownership once it exists, while hasFailed() is still
    // needed during the loop. It dangles after writer.reset().
    auto* stream = new FileDescriptorOutputStream (output.getDescriptor());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, source.sampleRate,
                                                                          (unsigned int) source.numChannels,
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        // When no writer could be made, the stream still belongs to this function.
        delete stream;
        return output.fail ("WAV cannot hold " + juce::String (source.numChannels) + " channels of "
                            + juce::String (bitsPerSample) + "-bit audio at " + juce::String (source.sampleRate) + " Hz");
    }

    const auto numChannels = plugin.getNumChannels();
    const auto blockSize = plugin.getBlockSize();
    // The extra samples push the end of the audio out of the plug-in. With 1000 source samples, a
    // latency of 100 and blocks of 512, the total is 1100: the blocks hold 512, 512 and 76
    // samples, of which 412, 512 and 76 are written, 1000 in all.
    const auto latency = (juce::int64) juce::jmax (0, plugin.getInstance().getLatencySamples());
    const auto total = source.lengthInSamples + latency;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (juce::int64 processed = 0; processed < total;)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, total - processed);
        // A view of the same memory cut to this block's length, so nothing is allocated for the
        // samples. Clearing it matters: it still holds the previous output, and readInto() leaves
        // untouched both the channels the source lacks and the samples past its end.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        block.clear();

        if (auto read = readInto (block, source, processed); read.failed())
            return read;

        plugin.process (block);

        // The first `latency` output samples precede the input's first sample: drop them.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, latency - processed);

        // A latency longer than a block is spread over several: with 600 and blocks of 512, the
        // first block is dropped whole and the second loses 88 samples. The stream is asked after
        // each block, so a failed write ends the render early.
        if ((skip < numSamples && ! writer->writeFromAudioSampleBuffer (block, skip, numSamples - skip)) || stream->hasFailed())
            return output.fail ("writing failed (disk full?)");

        processed += numSamples;

        // total is above zero whenever the loop body runs, so the division is sound. An empty
        // source without latency skips the loop and gives a file with a header only.
        if (progress)
            progress ((double) processed / (double) total);
    }

    // flush() writes the header with the final sizes.
    if (! writer->flush() || stream->hasFailed())
        return output.fail ("writing failed (disk full?)");

    // JUCE's WAV writer writes its header again when it is destroyed, so this must come before the
    // header is patched or it would undo the patch.
    writer.reset();

    if (bitsPerSample == 32)
        if (auto extended = addFloatFormatExtension (output.getDescriptor()); extended.failed())
            return output.fail (extended.getErrorMessage());

    return juce::Result::ok();
}

// Past the source's end the block stays as it is: silent, the latency's tail.
juce::Result Renderer::readInto (juce::AudioBuffer<float>& block, const Source& source, juce::int64 position)
{
    // Negative once position is past the end, hence the lower limit. For a source of 1000 samples
    // and blocks of 512, position 512 reads 488 samples, and position 1024 gives -24, limited to
    // 0.
    const auto toRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) block.getNumSamples(), source.lengthInSamples - position);

    if (toRead <= 0)
        return juce::Result::ok();

    // Points at the first channels of the block, so the block must have at least as many channels
    // as the source.
    juce::AudioBuffer<float> into (block.getArrayOfWritePointers(), source.numChannels, toRead);

    if (! source.read (into, position, toRead))
        return juce::Result::fail ("cannot read " + source.name + ": reading failed at frame " + juce::String (position));

    // JUCE's readers fill what a file no longer holds with silence.
    if (source.wasCutShort && source.wasCutShort())
        return juce::Result::fail ("cannot read " + source.name + ": it ended at frame " + juce::String (position)
                                   + " of " + juce::String (source.lengthInSamples)
                                   + " (truncated while it was read); nothing written");

    return juce::Result::ok();
}

juce::Result Renderer::addFloatFormatExtension (int fd)
{
    // JUCE's header without the extension: RIFF, a JUNK chunk of 52 bytes (room for an RF64
    // ds64 chunk and a WAVE_FORMAT_EXTENSIBLE fmt), fmt of 16 bytes, data at byte 96. Written
    // here in the same 84 bytes as floating-point WAV asks (and sox writes it): JUNK of 38
    // bytes, fmt of 18 with its extension size (cbSize 0), a fact chunk with the frame count.
    std::array<juce::uint8, 104> header {};

    // The 104 bytes end with the data chunk's size field, so even a file without audio is long
    // enough. pread() and pwrite() leave the descriptor's position alone, and the descriptor must
    // allow both reading and writing.
    if (::pread (fd, header.data(), header.size(), 0) != (ssize_t) header.size())
        return juce::Result::fail ("cannot read back the WAV header");

    const auto at = [&] (size_t offset, const char* tag) { return std::memcmp (header.data() + offset, tag, 4) == 0; };
    const auto le16 = [&] (size_t offset) { return juce::ByteOrder::littleEndianShort (header.data() + offset); };
    const auto le32 = [&] (size_t offset) { return juce::ByteOrder::littleEndianInt (header.data() + offset); };

    // Any other layout returns success with the file unchanged. Format tag 3 is floating point.
    // The last test guards the division below, which uses the bytes per frame at offset 92.
    if (! at (0, "RIFF") || ! at (12, "JUNK") || le32 (16) != 52 || ! at (72, "fmt ") || le32 (76) != 16
        || le16 (80) != 3 || ! at (96, "data") || le16 (92) == 0)
        return juce::Result::ok();

    // Stereo 32-bit audio has 8 bytes per frame, so a data size of 8000 gives 1000 frames.
    const auto frames = le32 (100) / le16 (92);
    std::array<juce::uint8, 84> patched {};
    const auto put32 = [&] (size_t offset, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            patched[offset + (size_t) i] = (juce::uint8) (v >> (8 * i));
    };

    // Offsets here are file offsets minus 12. The chunks take 46, 26 and 12 bytes with their
    // 8-byte headers, 84 together, so the data chunk stays at byte 96 and the RIFF size stays
    // valid.
    std::memcpy (patched.data(), "JUNK", 4);
    put32 (4, 38);
    std::memcpy (patched.data() + 46, "fmt ", 4);
    put32 (50, 18);
    std::memcpy (patched.data() + 54, header.data() + 80, 16);   // the fmt chunk as JUCE wrote it
    // bytes 70 and 71: cbSize 0
    std::memcpy (patched.data() + 72, "fact", 4);
    put32 (76, 4);
    put32 (80, frames);

    if (::pwrite (fd, patched.data(), patched.size(), 12) != (ssize_t) patched.size())
        return juce::Result::fail ("cannot rewrite the WAV header");

    return juce::Result::ok();
}
