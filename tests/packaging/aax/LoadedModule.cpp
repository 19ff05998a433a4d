/*
 * Loads the plug-in module once per test process, looks up its entry points and starts it with the
 * host. Tests reach it through one shared object, and a global test environment shuts it down
 * after the last test. A failure at any step leaves an error text instead of a started module.
 */
#include "LoadedModule.h"

#include <gtest/gtest.h>

namespace
{
    // Ends the module's use after the last test of the process, as a host does on quitting.
    class ModuleShutdown final : public testing::Environment
    {
    public:
        void TearDown() override { LoadedModule::get().shutdown(); }
    };

    // Initialised before main, so the environment is registered before the tests run. GoogleTest
    // takes ownership of the object.
    const auto* const registeredShutdown = testing::AddGlobalTestEnvironment (new ModuleShutdown());
}

LoadedModule& LoadedModule::get()
{
    // Constructed on the first call, which is when the module is loaded and started.
    static LoadedModule module;
    return module;
}

LoadedModule::LoadedModule()
    : loader (std::make_unique<ModuleLoader> (SONAVEX_AAX_MODULE_PATH))
{
    if (! loader->isLoaded())
    {
        error = "cannot load " SONAVEX_AAX_MODULE_PATH ": " + loader->getError();
        return;
    }

    startup           = loader->getFunction<aaxlayer::StartupFunction> ("ACFStartup");
    shutdownFunction  = loader->getFunction<aaxlayer::ShutdownFunction> ("ACFShutdown");
    registerPlugin    = loader->getFunction<aaxlayer::RegisterPluginFunction> ("ACFRegisterPlugin");
    registerComponent = loader->getFunction<aaxlayer::RegisterComponentFunction> ("ACFRegisterComponent");
    getClassFactory   = loader->getFunction<aaxlayer::GetClassFactoryFunction> ("ACFGetClassFactory");
    canUnloadNow      = loader->getFunction<aaxlayer::CanUnloadNowFunction> ("ACFCanUnloadNow");
    getSdkVersion     = loader->getFunction<aaxlayer::GetSdkVersionFunction> ("ACFGetSDKVersion");

    // The module is started only once every entry point has been found.
    if (startup == nullptr || shutdownFunction == nullptr || registerPlugin == nullptr || registerComponent == nullptr
        || getClassFactory == nullptr || canUnloadNow == nullptr || getSdkVersion == nullptr)
    {
        error = "an entry point is missing";
        return;
    }

    ready = startup (&host) == aaxlayer::ok;

    if (! ready)
        error = "ACFStartup failed";
}

void LoadedModule::shutdown()
{
    // Shutdown is passed on at most once, and only to a module whose startup succeeded.
    if (ready && ! isShutDown)
        shutdownFunction (&host);

    isShutDown = true;
}
