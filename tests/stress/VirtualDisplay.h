#pragma once

#include <X11/Xlib.h>

#include <string>

#include "XvfbServer.h"

// An X display for the editor: a private Xvfb on a display it chooses itself, or a server that
// already runs on a display the caller names; the connection closes and the server stops with
// this object.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();

    /** Connects to `displayName`, or to a private Xvfb started here when it is empty.
        Returns the connection, or nullptr with the reason in getProblem(). */
    ::Display* open (const std::string& displayName);

    const std::string& getProblem() const noexcept { return problem; }

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

private:
    XvfbServer server;
    ::Display* connection = nullptr;
    std::string problem;
};
