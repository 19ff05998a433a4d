#include "tools/Renderer.h"

Renderer::Source Renderer::fromReader (juce::AudioFormatReader& reader)
{
    Source source;
    source.sampleRate = reader.sampleRate;
    source.numChannels = (int) reader.numChannels;
    source.lengthInSamples = reader.lengthInSamples;
    source.read = [&reader] (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
    {
        return reader.read (dest.getArrayOfWritePointers(), dest.getNumChannels(), start, numSamples);
    };
    return source;
}

Renderer::Source Renderer::fromBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    Source source;
    source.sampleRate = sampleRate;
    source.numChannels = buffer.getNumChannels();
    source.lengthInSamples = buffer.getNumSamples();
    source.read = [&buffer] (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
    {
        for (int channel = 0; channel < dest.getNumChannels(); ++channel)
            dest.copyFrom (channel, 0, buffer, channel, (int) start, numSamples);

        return true;
    };
    return source;
}

juce::Result Renderer::checkWritable (const juce::File& output)
{
    const auto cannotWrite = [&] (const juce::String& why)
    {
        return juce::Result::fail ("cannot write " + output.getFullPathName() + ": " + why);
    };

    if (output.isDirectory())
        return cannotWrite ("it is a directory");

    // juce::File::create would make missing parent folders; a typo in the path must not.
    if (! output.getParentDirectory().isDirectory())
        return cannotWrite ("no such directory");

    juce::TemporaryFile probe (output, juce::TemporaryFile::useHiddenFile);
    juce::FileOutputStream stream (probe.getFile());

    if (stream.failedToOpen())
        return cannotWrite (stream.getStatus().getErrorMessage());

    return juce::Result::ok();
}

juce::Result Renderer::render (HostedPlugin& plugin, const Source& source, const juce::File& output,
                               int bitsPerSample, const std::function<void (double)>& progress)
{
    const auto cannotWrite = [&] (const juce::String& why)
    {
        return juce::Result::fail ("cannot write " + output.getFullPathName() + ": " + why);
    };

    if (auto writable = checkWritable (output); writable.failed())
        return writable;

    juce::TemporaryFile temp (output, juce::TemporaryFile::useHiddenFile);
    auto stream = temp.getFile().createOutputStream();

    if (stream == nullptr || stream->failedToOpen())
        return cannotWrite (stream != nullptr ? stream->getStatus().getErrorMessage() : "cannot create a file there");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), source.sampleRate,
                                                                          (unsigned int) source.numChannels,
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
        return cannotWrite ("WAV cannot hold " + juce::String (source.numChannels) + " channels of "
                            + juce::String (bitsPerSample) + "-bit audio at " + juce::String (source.sampleRate) + " Hz");

    stream.release(); // the writer owns it now

    const auto numChannels = plugin.getNumChannels();
    const auto blockSize = plugin.getBlockSize();
    const auto latency = (juce::int64) juce::jmax (0, plugin.getInstance().getLatencySamples());
    const auto total = source.lengthInSamples + latency;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (juce::int64 processed = 0; processed < total;)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, total - processed);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        block.clear();

        const auto toRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, source.lengthInSamples - processed);

        if (toRead > 0)
        {
            juce::AudioBuffer<float> readInto (block.getArrayOfWritePointers(), source.numChannels, toRead);

            if (! source.read (readInto, processed, toRead))
                return juce::Result::fail ("reading the input failed at sample " + juce::String (processed));
        }

        plugin.process (block);

        // The first `latency` output samples precede the input's first sample: drop them.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, latency - processed);

        if (skip < numSamples && ! writer->writeFromAudioSampleBuffer (block, skip, numSamples - skip))
            return cannotWrite ("writing failed (disk full?)");

        processed += numSamples;

        if (progress)
            progress ((double) processed / (double) total);
    }

    if (! writer->flush())
        return cannotWrite ("writing failed (disk full?)");

    writer.reset();

    if (! temp.overwriteTargetFileWithTemporary())
        return cannotWrite ("cannot replace the file");

    return juce::Result::ok();
}
