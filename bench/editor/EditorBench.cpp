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

    // A band frequency change on the message thread, as a host's UI thread or a gesture makes it:
    // the whole of it runs under the parameter's listener lock, which a VST3 host's audio thread
    // takes for automation of the same parameter. Arg 0: no editor (the processor's listener
    // alone: the design, the band's 300-point curve, the overall curve, the change message);
    // arg 1: the editor open as well (its attachment updates the knob and its text at once).
    void bandChangeOnTheMessageThread (benchmark::State& state)
    {
        auto& s = session();
        std::unique_ptr<SonavexAudioProcessorEditor> editor;

        if (state.range (0) != 0)
            editor = std::make_unique<SonavexAudioProcessorEditor> (s.processor);

        auto* frequency = s.processor.getParameterState().getParameter (SonavexAudioProcessor::getFrequencyParameterID (2));
        bool flip = false;

        for (auto _ : state)
        {
            frequency->setValueNotifyingHost ((flip = ! flip) ? 0.1f : 0.2f);
            benchmark::DoNotOptimize (s.processor.getOverallMagnitudes().data());
        }

        // The change messages and knob text updates posted meanwhile go before the editor does.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

BENCHMARK (bandChangeOnTheMessageThread)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (constructEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (paintEditor)->Args ({ 900, 500 })->Args ({ 2990, 1800 })->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
