#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>
#include <atomic>

#include "display/LockFreeWakeEvent.h"

// A spectrum analyser on a thread of its own. The audio thread feeds it through a lock-free FIFO
// (all channels of a block summed into one mono signal); the analysis thread windows 4096-sample
// frames with a hop of 2048 and keeps the mean of the last four magnitude spectra; the message
// thread turns that mean into a curve and polls a flag that tells when a new one exists.
//
// Scale: with the normalised window, a full-scale sine centred on a bin reads 1.0 (0 dB).
//
// Threads: pushSamples on the audio thread only (never blocks, allocates or locks); run on the
// analyser's own thread; prepare, fillSpectrumPath and takeFreshSpectrum on the message or host
// thread. prepare must not overlap pushSamples; before the first prepare pushSamples drops every
// block (the FIFO has no storage until then).
template <typename Type>
class Analyser : public juce::Thread
{
public:
    /** Builds the analyser; its thread ("Sonavex-Analyser") is not started. */
    Analyser();

    /** Stops the thread if it still runs. */
    ~Analyser() override;

    /** Gives the FIFO `capacity` samples of storage and empties it, stores the sample rate of the
        fed signal, and starts the thread (or only sets its priority if it already runs). The
        running average survives. Safe while the thread runs: the thread stays away from the
        FIFO while it is replaced. */
    void prepare (int capacity, float sampleRate);

    /** Appends the sum of `channelCount` channels from `firstChannel` on to the FIFO. A block that
        does not fit into the free space is dropped whole, so a block of `capacity` samples or more
        is never accepted. Wakes the analysis thread once a whole frame is ready. */
    void pushSamples (const juce::AudioBuffer<Type>& block, int firstChannel, int channelCount);

    /** The analysis loop: analyses every full frame the FIFO offers, then sleeps until data
        arrives or 100 ms have passed, until the thread is asked to exit. */
    void run() override;

    /** Analyses one frame if 4096 samples are ready: window, FFT and the update of the average.
        Returns false, doing nothing, when fewer are ready. Called by run(); call it directly only
        while the thread is stopped (benchmarks), never concurrently with it. */
    bool analyseNextFrame();

    /** Replaces `path` with the curve of the running average: one point per bin (2048, bin 0
        twice, so 2049 points). Frequencies are logarithmic, 10 octaves from `lowestFrequency` at
        the left edge across `area`; levels from -80 dB at the bottom edge to 0 dB at the top.
        Nothing is clamped except the -80 dB floor: the caller clips. */
    void fillSpectrumPath (juce::Path& path, juce::Rectangle<float> area, float lowestFrequency);

    /** True when the average changed since the last call; clears the flag. */
    bool takeFreshSpectrum();

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;       // 4096
    static constexpr int numBins = fftSize / 2;         // bins kept: 0 to 2047
    static constexpr int hopSize = fftSize / 2;         // frames overlap by half
    static constexpr int numHistoryChannels = 5;        // channel 0: the average; 1 to 4: frames
    static constexpr float displayFloorDb = -80.0f;
    static constexpr float octavesAcross = 10.0f;

private:
    bool readFrameFromFifo();

    // Auto-reset; signalled without a lock by the audio thread once a frame is ready, and when
    // the thread is asked to exit, so that a stop does not wait out the timeout.
    LockFreeWakeEvent dataArrived;

    struct ExitSignalWaker : juce::Thread::Listener
    {
        explicit ExitSignalWaker (LockFreeWakeEvent& e) : event (e) {}
        void exitSignalSent() override { event.signal(); }
        LockFreeWakeEvent& event;
    };

    ExitSignalWaker exitSignalWaker { dataArrived };
    juce::CriticalSection spectrumLock;     // guards history: analysis thread vs. path building
    std::atomic<float> sampleRate { 0.0f };

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<Type> window { (size_t) fftSize,
                                                juce::dsp::WindowingFunction<Type>::kaiser,
                                                true, (Type) 4 };
    juce::AudioBuffer<Type> frameBuffer { 1, 2 * fftSize };    // in-place FFT needs 2 x size

    juce::AudioBuffer<Type> history { numHistoryChannels, numBins };
    int historySlot = 1;                    // the frame channel the next spectrum replaces

    // Taken by the analysis thread around its FIFO read and by prepare around the resize; never
    // by the audio thread.
    juce::CriticalSection fifoReadLock;
    juce::AbstractFifo fifoIndex { 48000 };
    juce::AudioBuffer<Type> fifoAudio;      // no storage until prepare

    std::atomic<bool> spectrumReady { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Analyser)
};

extern template class Analyser<float>;
