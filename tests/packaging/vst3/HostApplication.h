#pragma once

#include <pluginterfaces/vst/ivsthostapplication.h>

#include "HostObject.h"

// The host context given to the factory, the component and the controller. It creates no
// objects: component and controller are connected directly, so no messages are needed.
class HostApplication : public HostObject<Steinberg::Vst::IHostApplication>
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
    {
        const char* text = "Sonavex test host";
        int i = 0;

        for (; text[i] != 0; ++i)
            name[i] = (Steinberg::Vst::TChar) text[i];

        name[i] = 0;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }
};
