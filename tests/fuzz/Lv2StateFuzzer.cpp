// The text a session holds for the LV2's state (the value of its "<URI>:StateString" key, an
// atom:String), handed to the built Sonavex.lv2 as a host hands it: through the state
// extension's restore, with the bundle loaded by lilv (the host of tests/packaging/lv2).
// Checks: the restore neither crashes nor throws; restoring the saved state and saving again
// gives the same text; a processed block is finite.

#include "tests/fuzz/FuzzTarget.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Lv2PluginHost.h"

namespace
{
    [[noreturn]] void fail (const char* message)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", message);
        std::fflush (stderr);
        std::abort();
    }

    struct Value
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t type = 0;
    };

    struct LoadedPlugin
    {
        LoadedPlugin()
        {
            if (! host.isReady())
                fail (host.getError().c_str());

            handle = lilv_instance_get_handle (host.getInstance());
            state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (host.getInstance(), LV2_STATE__interface));

            if (state == nullptr)
                fail ("the plug-in has no state interface");

            stateKey = host.getUrids().map (SONAVEX_FUZZ_LV2_URI ":StateString");
            stringType = host.getUrids().map (LV2_ATOM__String);
            defaultState = save();
        }

        Value save()
        {
            Value saved;
            const auto store = [] (LV2_State_Handle target, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
            {
                auto& v = *static_cast<Value*> (target);
                v.bytes.assign (static_cast<const std::uint8_t*> (value), static_cast<const std::uint8_t*> (value) + size);
                v.type = type;
                return LV2_STATE_SUCCESS;
            };

            if (state->save (handle, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.getFeatures()) != LV2_STATE_SUCCESS)
                fail ("the plug-in does not save its state");

            return saved;
        }

        void restore (const Value& value)
        {
            struct Source
            {
                const Value& value;
                std::uint32_t key;
            };
            Source source { value, stateKey };
            const auto retrieve = [] (LV2_State_Handle from, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                const auto& s = *static_cast<Source*> (from);

                if (key != s.key)
                    return nullptr;

                *size = s.value.bytes.size();
                *type = s.value.type;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return s.value.bytes.data();
            };

            state->restore (handle, retrieve, &source, 0, host.getFeatures());
        }

        Lv2PluginHost host { SONAVEX_FUZZ_LV2_BUNDLE, SONAVEX_FUZZ_LV2_URI, 48000.0, 64 };
        LV2_Handle handle = nullptr;
        const LV2_State_Interface* state = nullptr;
        std::uint32_t stateKey = 0, stringType = 0;
        Value defaultState;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* const plugin = new LoadedPlugin(); // never torn down: the process ends with it

    // Each input starts from the defaults, so that a finding replays on its own.
    plugin->restore (plugin->defaultState);
    plugin->restore ({ { data, data + size }, plugin->stringType });

    const auto saved = plugin->save();
    plugin->restore (saved);

    if (plugin->save().bytes != saved.bytes)
        fail ("restoring the saved state and saving again gives another text");

    const AudioChannels input (2, std::vector<float> (64, 0.25f));

    for (const auto& channel : plugin->host.run (input))
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                fail ("a processed block is not finite");

    return 0;
}
