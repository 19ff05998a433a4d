#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <string>

// A Linux VST3 module loaded as a host loads it: dlopen, ModuleEntry with the library handle,
// GetPluginFactory; on destruction the factory is released, ModuleExit called and the library
// closed.
class PluginModule
{
public:
    explicit PluginModule (const std::string& libraryPath);
    ~PluginModule();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    bool isLoaded() const noexcept { return factory != nullptr; }
    const std::string& getError() const noexcept { return error; }

    /** An exported symbol of the module, or nullptr. */
    void* findSymbol (const char* name) const;

    Steinberg::IPluginFactory* getFactory() const noexcept { return factory.get(); }

private:
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    std::string error;
};
