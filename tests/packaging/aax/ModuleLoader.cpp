#include "ModuleLoader.h"

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

// LeakSanitizer reports at exit, when an unloaded module's frames can no longer be named: the
// sanitizer builds keep the module loaded, so that a leak inside it shows where it comes from.
#if defined (SONAVEX_SANITIZER)
static constexpr int keepLoadedForLeakReports = RTLD_NODELETE;
#else
static constexpr int keepLoadedForLeakReports = 0;
#endif

ModuleLoader::ModuleLoader (const std::string& path)
{
   #if defined (_WIN32)
    handle = (void*) LoadLibraryA (path.c_str());

    if (handle == nullptr)
        error = "LoadLibrary failed with error " + std::to_string (GetLastError());
   #else
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | keepLoadedForLeakReports);

    if (handle == nullptr)
        if (const char* message = dlerror())
            error = message;
   #endif
}

ModuleLoader::~ModuleLoader()
{
    if (handle == nullptr)
        return;

   #if defined (_WIN32)
    FreeLibrary ((HMODULE) handle);
   #else
    dlclose (handle);
   #endif
}

void* ModuleLoader::getSymbol (const char* name) const
{
    if (handle == nullptr)
        return nullptr;

   #if defined (_WIN32)
    return (void*) GetProcAddress ((HMODULE) handle, name);
   #else
    return dlsym (handle, name);
   #endif
}
