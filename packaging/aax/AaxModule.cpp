// The module's exported entry points. Only these seven names (and, on Windows, the DLL entry)
// leave the module; everything else is hidden.

#include <juce_core/juce_core.h>

#include "packaging/aax/AaxEffectDescription.h"
#include "packaging/aax/AaxModuleState.h"
#include "packaging/aax/layer/EntryPoints.h"

#if defined (_WIN32)
 #define SONAVEX_AAX_EXPORT extern "C" __declspec (dllexport)
#else
 #define SONAVEX_AAX_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

using namespace aaxlayer;

// Declared as the definitions below are, before them: nothing else declares these names.
SONAVEX_AAX_EXPORT int32_t ACFStartup (ModuleHost*);
SONAVEX_AAX_EXPORT int32_t ACFShutdown (ModuleHost*);
SONAVEX_AAX_EXPORT int32_t ACFRegisterPlugin (ModuleHost*, EffectCollection*);
SONAVEX_AAX_EXPORT int32_t ACFRegisterComponent (ModuleHost*, uint32_t, void**);
SONAVEX_AAX_EXPORT int32_t ACFGetClassFactory (ModuleHost*, const uint8_t*, void**);
SONAVEX_AAX_EXPORT int32_t ACFCanUnloadNow (ModuleHost*);
SONAVEX_AAX_EXPORT int32_t ACFGetSDKVersion (uint64_t*);

SONAVEX_AAX_EXPORT int32_t ACFStartup (ModuleHost* host)
{
    AaxModuleState::startup (host);
    return ok;
}

SONAVEX_AAX_EXPORT int32_t ACFShutdown (ModuleHost*)
{
    AaxModuleState::shutdown();
    return ok;
}

SONAVEX_AAX_EXPORT int32_t ACFRegisterPlugin (ModuleHost*, EffectCollection* collection)
{
    if (collection == nullptr)
        return invalidArgument;

    return AaxEffectDescription::describe (*collection);
}

SONAVEX_AAX_EXPORT int32_t ACFRegisterComponent (ModuleHost*, uint32_t, void** component)
{
    if (component != nullptr)
        *component = nullptr;

    return notAvailable;
}

SONAVEX_AAX_EXPORT int32_t ACFGetClassFactory (ModuleHost*, const uint8_t*, void** factory)
{
    if (factory != nullptr)
        *factory = nullptr;

    return notAvailable;
}

SONAVEX_AAX_EXPORT int32_t ACFCanUnloadNow (ModuleHost*)
{
    return AaxModuleState::getNumLiveObjects() == 0 ? ok : busy;
}

SONAVEX_AAX_EXPORT int32_t ACFGetSDKVersion (uint64_t* version)
{
    if (version == nullptr)
        return invalidArgument;

    *version = sdkVersion;
    return ok;
}

#if defined (_WIN32)
// The DLL entry only records the module handle, which JUCE needs for its windows and resources.
extern "C" int __stdcall DllMain (void* instance, unsigned long reason, void*)
{
    if (reason == 1 /* DLL_PROCESS_ATTACH */)
        juce::Process::setCurrentModuleInstanceHandle (instance);

    return 1;
}
#endif
