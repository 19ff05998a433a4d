// The bytes a project file holds for the component, handed to the built Sonavex.vst3 as a host
// hands them: IComponent::setState, then IEditController::setComponentState. The module is loaded
// with dlopen and driven through the VST3 interfaces only (the host of tests/packaging/vst3).
// Checks: every parameter the controller shows in 0..1, restoring the saved state and saving
// again gives the same bytes, a processed block finite.

#include "tests/fuzz/FuzzTarget.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "PluginInstance.h"
#include "PluginModule.h"

using namespace Steinberg;

namespace
{
    [[noreturn]] void fail (const char* message)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", message);
        std::fflush (stderr);
        std::abort();
    }

    struct LoadedPlugin
    {
        LoadedPlugin()
        {
            if (! module.isLoaded())
                fail (module.getError().c_str());

            // The component class ID as the Linux SDK lays it out: ABCDEF01 9182FAEB 'Cvrn' 'Snvx'.
            const uint8_t id[] { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'C', 'v', 'r', 'n', 'S', 'n', 'v', 'x' };
            TUID classId;
            std::memcpy (classId, id, sizeof (classId));
            instance = std::make_unique<PluginInstance> (*module.getFactory(), classId);

            if (! instance->isValid() || ! instance->startProcessing (48000.0, 64))
                fail ("the plug-in does not start");

            defaultState = instance->saveState();
        }

        PluginModule module { SONAVEX_FUZZ_VST3_BINARY };
        std::unique_ptr<PluginInstance> instance;
        std::vector<uint8_t> defaultState;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* const plugin = new LoadedPlugin(); // never torn down: the process ends with it
    auto& instance = *plugin->instance;

    // Each input starts from the defaults, so that a finding replays on its own.
    instance.stopProcessing();
    instance.restoreState (plugin->defaultState);
    instance.restoreState ({ data, data + size });

    for (int32 i = 0; i < std::min<int32> (instance.controller->getParameterCount(), 32); ++i)
    {
        Vst::ParameterInfo info {};
        instance.controller->getParameterInfo (i, info);
        const auto value = instance.controller->getParamNormalized (info.id);

        if (! (value >= 0.0 && value <= 1.0))
            fail ("a parameter's normalised value is outside 0..1");
    }

    const auto saved = instance.saveState();
    instance.restoreState (saved);

    if (instance.saveState() != saved)
        fail ("restoring the saved state and saving again gives other bytes");

    if (! instance.startProcessing (48000.0, 64))
        fail ("the plug-in does not start again");

    AudioChannels input (2, std::vector<float> (64)), output;
    uint32_t noise = 1;

    for (auto& channel : input)
        for (auto& sample : channel)
            sample = (float) ((noise = noise * 1664525u + 1013904223u) >> 8) / (float) (1u << 23) - 1.0f;

    for (int block = 0; block < 4; ++block)
    {
        instance.processBlock (input, output);

        for (const auto& channel : output)
            for (const auto sample : channel)
                if (! std::isfinite (sample))
                    fail ("non-finite output after the restore");
    }

    return 0;
}
