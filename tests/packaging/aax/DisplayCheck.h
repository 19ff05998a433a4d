#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "ModuleLoader.h"

#if ! defined (_WIN32)
 #include <filesystem>
#endif

// The display side of a host. Windows always has its desktop. On X11 the display named by
// DISPLAY must be up, and the host owns X error handling: a JUCE plug-in leaves Xlib's default
// handler, which ends the process on the first failed request (a bare Xvfb without a window
// manager lacks atoms such as WM_PROTOCOLS), so the host installs a tolerant one, as real
// hosts do.
inline bool isDisplayAvailable()
{
   #if defined (_WIN32)
    return true;
   #else
    const char* display = std::getenv ("DISPLAY");

    if (display == nullptr || display[0] != ':')
        return false;

    const std::string number (display + 1, display + 1 + std::strcspn (display + 1, "."));

    if (number.empty() || ! std::filesystem::exists ("/tmp/.X11-unix/X" + number))
        return false;

    static ModuleLoader xlib ("libX11.so.6");
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto setErrorHandler = xlib.getFunction<SetErrorHandler> ("XSetErrorHandler"))
        setErrorHandler ([] (void*, void*) { return 0; });

    return true;
   #endif
}
