// How long processBlock takes at most while the editor is opened and closed on the message thread
// every 300 ms, against the same run without the editor. An audio thread processes 256-sample
// stereo blocks at 48 kHz in real time under the processor's callback lock (as the plug-in
// wrappers call it); optionally ("--stress") a second thread automates band frequencies every
// 2 ms and a third saves and restores the state every 50 ms. Not a test (timings depend on the
// machine): it prints the longest block and the 99.9th percentile of each run.
//
// Usage: SonavexEditorStallBench [seconds per run, default 6] [--stress]

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#include "editor/SonavexAudioProcessorEditor.h"

namespace
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> realTimePriority { false };

    struct BlockTimes
    {
        double maximumMs = 0.0, percentile999Ms = 0.0;
        size_t blocks = 0;
    };

    BlockTimes run (SonavexAudioProcessor& processor, double seconds, bool withEditor, bool stress)
    {
        constexpr int blockSize = 256;
        constexpr double sampleRate = 48000.0;
        processor.prepareToPlay (sampleRate, blockSize);

        std::atomic<bool> stop { false };
        std::vector<double> durations;
        durations.reserve ((size_t) (seconds * sampleRate / blockSize) + 1024);

        std::thread audio ([&]
        {
            // As a host's audio thread: real-time priority where the system allows it, so that the
            // figures show waiting, not the scheduler of a loaded machine.
            sched_param parameters {};
            parameters.sched_priority = 80;
            realTimePriority = pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            auto next = Clock::now();

            while (! stop)
            {
                for (int i = 0; i < blockSize; ++i, phase += 0.0577)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, 0.5f * (float) std::sin (phase));

                const auto start = Clock::now();
                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                durations.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());

                next += std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
                std::this_thread::sleep_until (next);
            }
        });

        std::thread automation, states;

        if (stress)
        {
            automation = std::thread ([&]
            {
                juce::Random random (7);
                while (! stop)
                {
                    const auto band = (size_t) random.nextInt (6);
                    if (auto* p = processor.getParameterState().getParameter (SonavexAudioProcessor::getFrequencyParameterID (band)))
                        p->setValueNotifyingHost (random.nextFloat());
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });

            states = std::thread ([&]
            {
                while (! stop)
                {
                    juce::MemoryBlock state;
                    processor.getStateInformation (state);
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                }
            });
        }

        const auto end = Clock::now() + std::chrono::milliseconds ((int) (seconds * 1000.0));

        while (Clock::now() < end)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;

            if (withEditor)
                editor.reset (processor.createEditorIfNeeded());

            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            editor.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (withEditor ? 1 : 0);
        }

        stop = true;
        audio.join();
        if (automation.joinable()) automation.join();
        if (states.joinable()) states.join();
        processor.releaseResources();

        BlockTimes result;
        result.blocks = durations.size();

        if (! durations.empty())
        {
            std::sort (durations.begin(), durations.end());
            result.maximumMs = durations.back();
            result.percentile999Ms = durations[(size_t) (0.999 * (double) (durations.size() - 1))];
        }

        return result;
    }
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 && std::atof (argv[1]) > 0.0 ? std::atof (argv[1]) : 6.0;
    bool stress = false;
    for (int i = 1; i < argc; ++i)
        stress = stress || std::strcmp (argv[i], "--stress") == 0;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    SonavexAudioProcessor processor;

    for (const auto withEditor : { false, true })
    {
        const auto times = run (processor, seconds, withEditor, stress);
        std::printf ("%s%-30s blocks %6zu   longest processBlock %8.3f ms   99.9th percentile %7.3f ms\n",
                     realTimePriority ? "" : "(normal priority) ", withEditor ? "editor opened/closed / 300 ms" : "no editor", times.blocks, times.maximumMs,
                     times.percentile999Ms);
    }

    return 0;
}
