#pragma once

#include "packaging/aax/layer/EffectCollection.h"
#include "packaging/aax/layer/ModuleHost.h"

// The seven functions a module exports with C linkage, and their types for a host that looks
// them up by name. Every one answers a Result value as int32_t.
//
//   int32_t ACFStartup         (aaxlayer::ModuleHost* host);
//   int32_t ACFShutdown        (aaxlayer::ModuleHost* host);
//   int32_t ACFRegisterPlugin  (aaxlayer::ModuleHost* host, aaxlayer::EffectCollection* collection);
//   int32_t ACFRegisterComponent (aaxlayer::ModuleHost* host, uint32_t index, void** component);
//   int32_t ACFGetClassFactory (aaxlayer::ModuleHost* host, const uint8_t* classID, void** factory);
//   int32_t ACFCanUnloadNow    (aaxlayer::ModuleHost* host);
//   int32_t ACFGetSDKVersion   (uint64_t* version);

namespace aaxlayer
{

/** Interface version 2.3: major in the high 32 bits, minor in the low 32 bits. */
constexpr uint64_t makeSdkVersion (uint32_t major, uint32_t minor) noexcept { return (uint64_t (major) << 32) | minor; }
constexpr uint64_t sdkVersion = makeSdkVersion (2, 3);

using StartupFunction           = int32_t (*) (ModuleHost*);
using ShutdownFunction          = int32_t (*) (ModuleHost*);
using RegisterPluginFunction    = int32_t (*) (ModuleHost*, EffectCollection*);
using RegisterComponentFunction = int32_t (*) (ModuleHost*, uint32_t, void**);
using GetClassFactoryFunction   = int32_t (*) (ModuleHost*, const uint8_t*, void**);
using CanUnloadNowFunction      = int32_t (*) (ModuleHost*);
using GetSdkVersionFunction     = int32_t (*) (uint64_t*);

} // namespace aaxlayer
