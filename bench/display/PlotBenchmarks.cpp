#include "display/SpectrumTrace.h"
#include "editor/SonavexAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

// The plot's painting costs with live spectra, in JUCE's software renderer on the calling
// thread: a full paint of the editor (what a processor change repaints) and the plot-only
// repaint that the 33 ms analyser timer asks for, at the smallest-default and the largest size;
// and the spectrum curve (2049 points) built on its own.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A prepared processor with an open editor whose analysers hold the spectrum of noise plus a few
// tones, as during playback. The bands are moved off their defaults so every curve has a shape.
struct LiveEditor
{
    explicit LiveEditor (juce::Point<int> size)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        editor.reset (dynamic_cast<SonavexAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setSize (size.x, size.y);

        auto& state = processor.getParameterState();
        const auto set = [&] (const juce::String& id, float value)
        {
            auto* p = state.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };

        set (SonavexAudioProcessor::getGainParameterID (1), 3.0f);
        set (SonavexAudioProcessor::getGainParameterID (2), 0.3f);
        set (SonavexAudioProcessor::getGainParameterID (3), 2.0f);
        set (SonavexAudioProcessor::getGainParameterID (4), 0.5f);
        refreshCurves();

        play (8 * 4096);
        waitForAnalysers();
    }

    ~LiveEditor()
    {
        editor.reset();
        processor.releaseResources();
    }

    void play (int numSamples)
    {
        juce::Random random (3);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (done + i) / sampleRate;
                const auto tones = 0.2 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                 + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t);
                const auto sample = (float) tones + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
                block.setSample (0, i, sample);
                block.setSample (1, i, sample);
            }

            processor.processBlock (block, midi);
        }
    }

    // The analysis threads work on what was fed; wait (bounded) until the output curve is up.
    void waitForAnalysers()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        juce::Path curve;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            processor.buildAnalyserPath (curve, editor->getPlotArea(), 20.0f, false);

            if (curve.getBounds().getY() < (float) editor->getPlotArea().getCentreY())
                break;

            juce::Thread::sleep (5);
        }

        juce::Thread::sleep (200);   // the last frames of the average
    }

    // The processor's change message rebuilds the editor's curves on the message thread.
    static void refreshCurves()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    SonavexAudioProcessor processor;
    std::unique_ptr<SonavexAudioProcessorEditor> editor;
};

juce::Point<int> sizeOf (const benchmark::State& state)
{
    return { (int) state.range (0), (int) state.range (1) };
}
} // namespace

// Everything: background, logo, grid, labels, spectra, curves, handles and the child controls.
static void fullPaint (benchmark::State& state)
{
    LiveEditor live (sizeOf (state));
    juce::Image image (juce::Image::ARGB, live.editor->getWidth(), live.editor->getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        live.editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (fullPaint)->Args ({ 900, 500 })->Args ({ 2990, 1800 })->Unit (benchmark::kMillisecond);

// The editor's own paint (background, logo and the plot) without the child controls.
static void editorPaintWithoutChildren (benchmark::State& state)
{
    LiveEditor live (sizeOf (state));
    juce::Image image (juce::Image::ARGB, live.editor->getWidth(), live.editor->getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        live.editor->paint (g);
    }
}
BENCHMARK (editorPaintWithoutChildren)->Args ({ 900, 500 })->Args ({ 2990, 1800 })->Unit (benchmark::kMillisecond);

// What an analyser tick with a fresh spectrum costs: the plot rebuilds its spectra, then the
// editor paints under a clip of the whole plot (the most a tick repaints); children outside the
// clip are skipped, as a real repaint of that region skips them.
static void plotRepaint (benchmark::State& state)
{
    LiveEditor live (sizeOf (state));
    juce::Image image (juce::Image::ARGB, live.editor->getWidth(), live.editor->getHeight(), true, juce::SoftwareImageType());
    const auto plot = live.editor->getPlotArea();

    for (auto _ : state)
    {
        live.editor->getResponsePlot().refreshSpectra();
        juce::Graphics g (image);
        g.reduceClipRegion (plot);
        live.editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (plotRepaint)->Args ({ 900, 500 })->Args ({ 2990, 1800 })->Unit (benchmark::kMillisecond);

// The plot-only repaint taken apart: the same clip, one part drawn at a time. Shows what
// dominates the repaint.
static void plotPart (benchmark::State& state)
{
    LiveEditor live ({ 2990, 1800 });
    juce::Image image (juce::Image::ARGB, live.editor->getWidth(), live.editor->getHeight(), true, juce::SoftwareImageType());
    const auto plot = live.editor->getPlotArea();
    juce::Path curve;
    SpectrumTrace trace;
    const auto part = state.range (0);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (plot);

        switch (part)
        {
            case 0:   // background fill
                g.fillAll (juce::Colours::darkgrey);
                break;
            case 1:   // one spectrum with a point per bin: build and stroke
                live.processor.buildAnalyserPath (curve, plot, 20.0f, true);
                g.strokePath (curve, juce::PathStrokeType (1.0f));
                break;
            case 2:   // one spectrum at the pixel columns, as the plot draws it
                live.processor.buildAnalyserPath (curve, plot, 20.0f, true);
                trace.build (curve, plot.toFloat(), 1.0f);
                trace.draw (g);
                break;
            default:  // the overall response curve
                g.strokePath (live.editor->getResponsePlot().getOverallResponse(), juce::PathStrokeType (1.0f));
                break;
        }
    }

    static const char* const names[] { "background", "spectrum, every bin", "spectrum, pixel columns", "overall curve" };
    state.SetLabel (names[juce::jlimit<int64_t> (0, 3, part)]);
}
BENCHMARK (plotPart)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

// The spectrum curve alone: 2049 points built from the average under the analyser's lock.
static void buildAnalyserPath (benchmark::State& state)
{
    LiveEditor live ({ 900, 500 });
    juce::Path curve;

    for (auto _ : state)
    {
        live.processor.buildAnalyserPath (curve, live.editor->getPlotArea(), 20.0f, true);
        benchmark::DoNotOptimize (curve);
    }
}
BENCHMARK (buildAnalyserPath)->Unit (benchmark::kMicrosecond);
