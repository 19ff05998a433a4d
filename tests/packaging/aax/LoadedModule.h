#pragma once

#include <memory>
#include <string>

#include "ModuleLoader.h"
#include "TestModuleHost.h"
#include "packaging/aax/layer/EntryPoints.h"

// The built Sonavex.aaxdll, loaded once per test process and started up like a host does;
// shut down when the process's tests are over.
class LoadedModule
{
public:
    static LoadedModule& get();

    bool isReady() const noexcept { return ready; }
    const std::string& getError() const noexcept { return error; }
    aaxlayer::ModuleHost* getHost() noexcept { return &host; }

    /** Calls ACFShutdown once; the module stays mapped until the process ends. */
    void shutdown();

    aaxlayer::StartupFunction startup = nullptr;
    aaxlayer::ShutdownFunction shutdownFunction = nullptr;
    aaxlayer::RegisterPluginFunction registerPlugin = nullptr;
    aaxlayer::RegisterComponentFunction registerComponent = nullptr;
    aaxlayer::GetClassFactoryFunction getClassFactory = nullptr;
    aaxlayer::CanUnloadNowFunction canUnloadNow = nullptr;
    aaxlayer::GetSdkVersionFunction getSdkVersion = nullptr;

private:
    LoadedModule();

    std::unique_ptr<ModuleLoader> loader;
    TestModuleHost host;
    bool ready = false;
    bool isShutDown = false;
    std::string error;
};
