// What sonavex-render --state reads: a state file, checked as an LV2 state and handed to the built
// Sonavex.vst3 loaded through JUCE's hosting (HostedPlugin, as the tool does). Checks: every parameter the host shows in 0..1,
// a rendered block finite.

#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tools/HostedPlugin.h"
#include "tools/HostedStateCheck.h"
#include "tools/NoDefaultDisplay.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never torn down: JUCE's shutdown list would already be gone when a static ended it.
    static auto* const juce = (keepOffTheDefaultDisplay(), new juce::ScopedJuceInitialiser_GUI());
    juce::ignoreUnused (juce);
    static auto* const plugin = [] // never torn down: the process ends with it
    {
        juce::String error;
        auto loaded = HostedPlugin::load (HostedPlugin::Format::vst3, juce::File (SONAVEX_FUZZ_VST3_BUNDLE), 48000.0, 64, 2, error);

        if (loaded == nullptr)
            FuzzChecks::fail ("cannot load the plug-in: " + error);

        return loaded.release();
    }();
    static const auto defaultState = plugin->getState();

    // The LV2 state check reads Turtle byte by byte on its own: whatever the format loaded.
    const juce::MemoryBlock state (data, size);
    juce::ignoreUnused (HostedStateCheck::isSafeLv2State (state));

    plugin->setState (defaultState);
    plugin->setState (state);
    plugin->applyPendingChanges();

    for (auto* parameter : plugin->getInstance().getParameters())
        if (const auto value = parameter->getValue(); ! (value >= 0.0f && value <= 1.0f))
            FuzzChecks::fail (parameter->getName (64) + ": normalised value " + juce::String (value) + " outside 0..1");

    juce::AudioBuffer<float> buffer (2, 64);
    juce::Random random (1);

    for (int block = 0; block < 4; ++block)
    {
        FuzzChecks::fillWithNoise (buffer, random);
        plugin->process (buffer);
        FuzzChecks::expectFinite (buffer, "after the restore");
    }

    return 0;
}
