#include "display/Analyser.h"

#include <cmath>

template <typename Type>
Analyser<Type>::Analyser() : juce::Thread ("Sonavex-Analyser")
{
    history.clear();
    addListener (&exitSignalWaker);
}

template <typename Type>
Analyser<Type>::~Analyser()
{
    stopThread (1000);
    removeListener (&exitSignalWaker);
}

template <typename Type>
void Analyser<Type>::prepare (int capacity, float newSampleRate)
{
    sampleRate.store (newSampleRate);

    {
        const juce::ScopedLock fifoLock (fifoReadLock);

        if (fifoAudio.getNumChannels() != 1 || fifoAudio.getNumSamples() != capacity)
        {
            fifoAudio.setSize (1, capacity);

            // New storage is a fresh mapping whose pages the kernel supplies on first touch: writing
            // it here keeps that fault, one per page, off the audio thread's first lap of pushes.
            juce::FloatVectorOperations::clear (fifoAudio.getWritePointer (0), capacity);
        }

        fifoIndex.setTotalSize (capacity);
    }

    // Normal priority is the middle one (5 of 0..10 in older JUCE). A running thread keeps the
    // priority it was started with: JUCE 7 lets only the thread itself change it.
    if (! isThreadRunning())
        startThread (Priority::normal);
}

template <typename Type>
void Analyser<Type>::pushSamples (const juce::AudioBuffer<Type>& block, int firstChannel, int channelCount)
{
    const auto numSamples = block.getNumSamples();
    const auto endChannel = juce::jmin (firstChannel + channelCount, block.getNumChannels());

    if (firstChannel < 0 || firstChannel >= endChannel || numSamples <= 0)
        return;

    // Before the first prepare there is no storage (a host that processes without preparing).
    if (fifoAudio.getNumChannels() == 0 || fifoIndex.getFreeSpace() < numSamples)
        return;

    int start1, size1, start2, size2;
    fifoIndex.prepareToWrite (numSamples, start1, size1, start2, size2);

    auto* storage = fifoAudio.getWritePointer (0);
    const auto* first = block.getReadPointer (firstChannel);
    juce::FloatVectorOperations::copy (storage + start1, first, size1);
    juce::FloatVectorOperations::copy (storage + start2, first + size1, size2);

    for (int channel = firstChannel + 1; channel < endChannel; ++channel)
    {
        const auto* source = block.getReadPointer (channel);
        juce::FloatVectorOperations::add (storage + start1, source, size1);
        juce::FloatVectorOperations::add (storage + start2, source + size1, size2);
    }

    fifoIndex.finishedWrite (size1 + size2);

    // The thread has work once a whole frame is ready: a wake for every block would cost the
    // audio thread a system call per block (the semaphore's futex), most of them for nothing.
    if (fifoIndex.getNumReady() >= fftSize)
        dataArrived.signal();
}

template <typename Type>
void Analyser<Type>::run()
{
    while (! threadShouldExit())
        if (! analyseNextFrame())
            dataArrived.wait (100);
}

template <typename Type>
bool Analyser<Type>::readFrameFromFifo()
{
    const juce::ScopedLock fifoLock (fifoReadLock);

    if (fifoIndex.getNumReady() < fftSize)
        return false;

    int start1, size1, start2, size2;
    fifoIndex.prepareToRead (fftSize, start1, size1, start2, size2);

    // Plain pointer copies: AudioBuffer::copyFrom would read the storage's "is clear" flag, which
    // the audio thread writes.
    frameBuffer.clear();
    auto* frame = frameBuffer.getWritePointer (0);
    const auto* storage = fifoAudio.getReadPointer (0);
    juce::FloatVectorOperations::copy (frame, storage + start1, size1);
    juce::FloatVectorOperations::copy (frame + size1, storage + start2, size2);

    // Only the first half is consumed: the second becomes the first half of the next frame.
    fifoIndex.finishedRead ((size1 + size2) / 2);
    return true;
}

template <typename Type>
bool Analyser<Type>::analyseNextFrame()
{
    if (! readFrameFromFifo())
        return false;

    auto* frame = frameBuffer.getWritePointer (0);
    window.multiplyWithWindowingTable (frame, (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (frame);

    // Channel 0 is the sum of the four frame channels, kept up to date by swapping one frame.
    constexpr auto scale = (Type) 1 / (Type) (numBins * (numHistoryChannels - 1));

    const juce::ScopedLock lock (spectrumLock);
    history.addFrom (0, 0, history, historySlot, 0, numBins, (Type) -1);
    history.copyFrom (historySlot, 0, frame, numBins, scale);
    history.addFrom (0, 0, history, historySlot, 0, numBins);

    if (++historySlot == numHistoryChannels)
        historySlot = 1;

    spectrumReady.store (true);
    return true;
}

template <typename Type>
void Analyser<Type>::fillSpectrumPath (juce::Path& path, juce::Rectangle<float> area, float lowestFrequency)
{
    path.clear();
    path.preallocateSpace (3 * numBins + 8);

    const auto rate = sampleRate.load();
    const auto left = area.getX();
    const auto top = area.getY();
    const auto bottom = area.getBottom();
    const auto pixelsPerOctave = area.getWidth() / octavesAcross;
    const auto octaveScale = 1.0f / std::log (2.0f);

    const auto pointOfBin = [&] (int bin, Type level)
    {
        const auto frequency = ((float) bin * rate) / (float) fftSize;
        const auto octaves = frequency > 0.01f ? std::log (frequency / lowestFrequency) * octaveScale : 0.0f;
        const auto db = juce::Decibels::gainToDecibels ((float) level, displayFloorDb);
        return juce::Point<float> (left + pixelsPerOctave * octaves,
                                   bottom + (top - bottom) * (db - displayFloorDb) / -displayFloorDb);
    };

    const juce::ScopedLock lock (spectrumLock);
    const auto* average = history.getReadPointer (0);

    path.startNewSubPath (pointOfBin (0, average[0]));

    for (int bin = 0; bin < numBins; ++bin)
        path.lineTo (pointOfBin (bin, average[bin]));
}

template <typename Type>
bool Analyser<Type>::takeFreshSpectrum()
{
    return spectrumReady.exchange (false);
}

template class Analyser<float>;
