// Editor construction and one full software-rendered paint at the default and the largest size.
// The OpenGL context stays detached (the editor is not on a screen), so the paint goes through
// JUCE's software renderer into an image, as a host without GL would draw it.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "editor/SonavexAudioProcessorEditor.h"

namespace
{
    struct Session
    {
        juce::ScopedJuceInitialiser_GUI juce;
        SonavexAudioProcessor processor;

        Session() { processor.prepareToPlay (48000.0, 512); }
        ~Session() { processor.releaseResources(); }
    };

    Session& session()
    {
        static Session s;
        return s;
    }

    void constructEditor (benchmark::State& state)
    {
        auto& s = session();

        for (auto _ : state)
        {
            auto editor = std::make_unique<SonavexAudioProcessorEditor> (s.processor);
            benchmark::DoNotOptimize (editor.get());
        }
    }

    void paintEditor (benchmark::State& state)
    {
        auto& s = session();
        s.processor.setEditorSize ({ (int) state.range (0), (int) state.range (1) });
        SonavexAudioProcessorEditor editor (s.processor);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }

        state.counters["pixels"] = (double) editor.getWidth() * editor.getHeight();
    }
}

BENCHMARK (constructEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (paintEditor)->Args ({ 900, 500 })->Args ({ 2990, 1800 })->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
