// Loading the built bundle through JUCE's hosting, and rendering through the hosted instance:
// what sonavex-render spends before and during a render.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/HostedPlugin.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int channels = 2;
    constexpr double renderSeconds = 60.0;

    using Format = HostedPlugin::Format;

    juce::File bundleFor (Format format)
    {
        return juce::File (format == Format::vst3 ? SONAVEX_DEFAULT_VST3_BUNDLE : SONAVEX_DEFAULT_LV2_BUNDLE);
    }

    // Loads with the settings shared by all the benchmarks here. A failure marks the benchmark as
    // failed but does not leave the calling function, so a caller that dereferences the result has
    // to test it for null first.
    std::unique_ptr<HostedPlugin> load (Format format, benchmark::State& state)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (format, bundleFor (format), sampleRate, blockSize, channels, error);

        if (plugin == nullptr)
            state.SkipWithError (error.toRawUTF8());

        return plugin;
    }

    // Find the bundle, load the module, create, lay out, map the parameters and prepare.
    void LoadAndInstantiate (benchmark::State& state)
    {
        // The argument is the Format value given to Arg at registration, cast back from int.
        const auto format = (Format) state.range (0);
        state.SetLabel (HostedPlugin::getFormatName (format).toStdString());

        for (auto _ : state)
        {
            auto plugin = load (format, state);
            benchmark::DoNotOptimize (plugin.get());

            // Destruction is kept out of the measured time, yet still happens within the
            // iteration, so no two instances exist at once.
            state.PauseTiming();
            plugin.reset();
            state.ResumeTiming();
        }
    }

    // Release and destroy a prepared instance (the plug-in stops its two analyser threads).
    void Destroy (benchmark::State& state)
    {
        const auto format = (Format) state.range (0);
        state.SetLabel (HostedPlugin::getFormatName (format).toStdString());

        for (auto _ : state)
        {
            // The reverse of LoadAndInstantiate: loading happens with the clock stopped, and only
            // the reset is measured.
            state.PauseTiming();
            auto plugin = load (format, state);
            state.ResumeTiming();

            plugin.reset();
        }
    }

    // 60 s of stereo 48 kHz noise in 512-sample blocks, all six bands working.
    void Render60sStereo48k (benchmark::State& state)
    {
        const auto format = (Format) state.range (0);
        state.SetLabel (HostedPlugin::getFormatName (format).toStdString());

        // Loaded once, outside the timed loop. The same instance serves all iterations, so its
        // processing state carries over from one to the next.
        auto plugin = load (format, state);

        if (plugin == nullptr)
            return;

        // Each entry is split at its first equals sign: "Low-gain=+3 dB" gives the name "Low-gain"
        // and the text "+3 dB".
        for (auto* assignment : { "Lowest-frequency=40 Hz", "Low-gain=+3 dB", "Low Mids-gain=-4 dB",
                                  "High Mids-gain=+5 dB", "High-gain=-2 dB", "Highest-frequency=16 kHz" })
        {
            const juce::String text (assignment);
            plugin->setParameterFromText (text.upToFirstOccurrenceOf ("=", false, false),
                                          text.fromFirstOccurrenceOf ("=", false, false));
        }

        plugin->applyPendingChanges();

        juce::AudioBuffer<float> noise (channels, blockSize);
        // The fixed seed gives both formats and every run the same noise. nextFloat lies in 0 to
        // 1, so the samples lie between -0.25 and 0.25.
        juce::Random random (1);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

        juce::AudioBuffer<float> block (channels, blockSize);
        // The cast covers the product, not the quotient: 60 x 48000 = 2880000 samples, and 2880000
        // / 512 = 5625 blocks with no remainder. Other constants could leave a partial block,
        // which would be dropped while the counter still assumed the full duration.
        const auto numBlocks = (int) (renderSeconds * sampleRate) / blockSize;

        for (auto _ : state)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                // Processing overwrites the block, so it starts from the noise again each time;
                // otherwise the plug-in would filter its own output. Passing true reuses the
                // block's memory, which keeps allocation out of the timing.
                block.makeCopyOf (noise, true);
                plugin->process (block);
            }

            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        // Seconds of audio per second of rendering: how many times faster than real time.
        state.counters["x_realtime"] = benchmark::Counter (renderSeconds * (double) state.iterations(),
                                                           benchmark::Counter::kIsRate);
    }
}

// Each benchmark is registered once per format, so VST3 and LV2 are reported as separate rows.
BENCHMARK (LoadAndInstantiate)->Arg ((int) Format::vst3)->Arg ((int) Format::lv2)->Unit (benchmark::kMillisecond);
BENCHMARK (Destroy)->Arg ((int) Format::vst3)->Arg ((int) Format::lv2)->Unit (benchmark::kMillisecond);
BENCHMARK (Render60sStereo48k)->Arg ((int) Format::vst3)->Arg ((int) Format::lv2)->Unit (benchmark::kMillisecond);
