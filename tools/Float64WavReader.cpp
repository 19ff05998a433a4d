/*
 * Reads interleaved little-endian doubles in chunks and spreads them over separate float channels.
 * The constructor sets the format fields the base class exposes, and the base class owns the
 * stream. readSamples() seeks on every call, so calls may come in any order.
 */
#include "tools/Float64WavReader.h"

#include <cstring>

Float64WavReader::Float64WavReader (juce::InputStream* stream, double rate, int channels, juce::int64 start, juce::int64 frames)
    : juce::AudioFormatReader (stream, "WAV file"), dataStart (start)
{
    sampleRate = rate;
    numChannels = (unsigned int) channels;
    bitsPerSample = 64;
    lengthInSamples = frames;
    // Tells callers that the int pointers given to readSamples() hold floats, which is why it
    // casts them.
    usesFloatingPointData = true;
    chunk.malloc ((size_t) framesPerChunk * (size_t) channels * sizeof (double));
}

bool Float64WavReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    // Silences the part past the end and lowers numSamples to what is left, so the loop below
    // stays inside the data.
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);

    const auto channels = (int) numChannels;
    const auto bytesPerFrame = channels * (int) sizeof (double);
    input->setPosition (dataStart + startSampleInFile * bytesPerFrame);

    for (int done = 0; done < numSamples;)
    {
        const auto frames = juce::jmin (framesPerChunk, numSamples - done);
        const auto wanted = frames * bytesPerFrame;
        const auto got = juce::jmax (0, input->read (chunk.get(), wanted));
        std::memset (chunk.get() + got, 0, (size_t) (wanted - got));   // a short file reads as silence; the caller notices

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            auto* dest = reinterpret_cast<float*> (destSamples[channel]);

            // A null pointer marks a channel the caller does not want.
            if (dest == nullptr)
                continue;

            dest += startOffsetInDestBuffer + done;

            for (int i = 0; i < frames; ++i)
            {
                double value = 0.0;

                // Destination channels the file does not have get zeros.
                if (channel < channels)
                {
                    // In a stereo file, frame 3 of channel 1 starts at byte (3 * 2 + 1) * 8 = 56
                    // of the chunk.
                    const auto bits = juce::ByteOrder::littleEndianInt64 (chunk.get() + (i * channels + channel) * (int) sizeof (double));
                    std::memcpy (&value, &bits, sizeof (value));
                }

                dest[i] = (float) value;
            }
        }

        done += frames;
    }

    return true;
}
