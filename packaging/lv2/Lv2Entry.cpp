// The LV2 module's one export: the descriptor of Sonavex.lv2.

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>

#include "packaging/lv2/Lv2PluginInstance.h"

namespace
{
    // The handle is the pointer that create() returned, so casting it straight back is valid.
    Lv2PluginInstance* instanceOf (LV2_Handle handle) { return static_cast<Lv2PluginInstance*> (handle); }

    // The lambdas capture nothing, so they convert to the plain C function pointers of
    // LV2_Descriptor and must stay in its field order: instantiate, connect_port, activate, run,
    // deactivate, cleanup, extension_data.
    const LV2_Descriptor descriptor {
        SONAVEX_LV2_URI,
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
        {
            // A null result tells the host that instantiation failed.
            return Lv2PluginInstance::create (sampleRate, features);
        },
        [] (LV2_Handle handle, std::uint32_t port, void* data)
        { instanceOf (handle)->connect (port, data); },
        [] (LV2_Handle handle)
        { instanceOf (handle)->activate(); },
        [] (LV2_Handle handle, std::uint32_t numSamples)
        { instanceOf (handle)->run (numSamples); },
        [] (LV2_Handle handle)
        { instanceOf (handle)->deactivate(); },
        [] (LV2_Handle handle)
        { delete instanceOf (handle); },
        [] (const char* uri) -> const void*
        {
            // A null answer means the extension is not supported; state is the one offered here.
            return std::strcmp (uri, LV2_STATE__interface) == 0 ? &Lv2PluginInstance::stateInterface : nullptr;
        }
    };
}

// LV2_SYMBOL_EXPORT already declares it extern "C".
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    // A host counts up from 0 until it gets null, so index 1 ends the list.
    return index == 0 ? &descriptor : nullptr;
}
