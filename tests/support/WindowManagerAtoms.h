#pragma once

#include <string>

typedef struct _XDisplay Display;

// JUCE looks up the window-manager atoms (WM_PROTOCOLS, _NET_WM_STATE, ...) without creating them,
// and a bare Xvfb without a window manager has none: a new window's properties then name atom 0
// and the X error ends the process. This holds a connection of its own that creates the atoms a
// window manager would, for as long as it lives (the server resets when its last client leaves).
class WindowManagerAtoms
{
public:
    WindowManagerAtoms() = default;
    ~WindowManagerAtoms();

    /** Connects to the display and creates the atoms; false when there is no server there. */
    bool intern (const std::string& displayName);

    /** Closes the connection (before the server is stopped); the destructor does this too. */
    void release();

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    Display* connection = nullptr;
};
