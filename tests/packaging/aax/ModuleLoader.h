#pragma once

#include <string>

// Loads a plug-in module the way a host does: LoadLibrary/GetProcAddress on Windows,
// dlopen/dlsym elsewhere. The module stays loaded for the loader's lifetime.
class ModuleLoader
{
public:
    explicit ModuleLoader (const std::string& path);
    ~ModuleLoader();

    ModuleLoader (const ModuleLoader&) = delete;
    ModuleLoader& operator= (const ModuleLoader&) = delete;

    bool isLoaded() const noexcept { return handle != nullptr; }
    const std::string& getError() const noexcept { return error; }

    void* getSymbol (const char* name) const;

    template <typename Function>
    Function getFunction (const char* name) const { return reinterpret_cast<Function> (getSymbol (name)); }

private:
    void* handle = nullptr;
    std::string error;
};
