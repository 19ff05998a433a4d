/*
 * Loads a plug-in library with dlopen, runs its entry function with the library handle and then
 * fetches the class factory. Each step needs the one before, so the constructor returns at the
 * first failure and leaves a message in error. The destructor undoes what succeeded, in reverse
 * order, and tells from entered and handle how far loading got.
 */
#include "PluginModule.h"

#include <dlfcn.h>

// LeakSanitizer reports at exit, when an unloaded module's frames can no longer be named: the
// sanitizer builds keep the module loaded, so that a leak inside it shows where it comes from.
#if defined (SONAVEX_SANITIZER)
static constexpr int keepLoadedForLeakReports = RTLD_NODELETE;
#else
static constexpr int keepLoadedForLeakReports = 0;
#endif

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*)();

PluginModule::PluginModule (const std::string& libraryPath)
{
    handle = ::dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | keepLoadedForLeakReports);

    if (handle == nullptr)
    {
        const char* message = ::dlerror();
        error = message != nullptr ? message : "dlopen failed";
        return;
    }

    auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (findSymbol ("ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunction> (findSymbol ("GetPluginFactory"));

    if (moduleEntry == nullptr || getFactory == nullptr)
    {
        error = "ModuleEntry or GetPluginFactory is not exported";
        return;
    }

    entered = moduleEntry (handle);

    if (! entered)
    {
        error = "ModuleEntry returned false";
        return;
    }

    // owned adopts the reference that the call returns instead of adding another.
    factory = Steinberg::owned (getFactory());

    if (factory == nullptr)
        error = "GetPluginFactory returned null";
}

PluginModule::~PluginModule()
{
    // The factory's code lives in the library, so its reference has to go before ModuleExit runs
    // and dlclose unmaps it.
    factory = nullptr;

    if (entered)
        if (auto moduleExit = reinterpret_cast<ModuleExitFunction> (findSymbol ("ModuleExit")))
            moduleExit();

    if (handle != nullptr)
        ::dlclose (handle);
}

void* PluginModule::findSymbol (const char* name) const
{
    return handle != nullptr ? ::dlsym (handle, name) : nullptr;
}
