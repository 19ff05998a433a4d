/*
 * Opens an X connection and interns a fixed list of atoms over it. release() clears the pointer
 * after closing, so intern() and the destructor can call it in any state, and a repeated intern()
 * doesn't leak the earlier connection.
 */
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

WindowManagerAtoms::~WindowManagerAtoms()
{
    release();
}

void WindowManagerAtoms::release()
{
    if (connection != nullptr)
        XCloseDisplay (connection);

    connection = nullptr;
}

bool WindowManagerAtoms::intern (const std::string& displayName)
{
    release();

    connection = XOpenDisplay (displayName.c_str());

    if (connection == nullptr)
        return false;

    // False is only_if_exists: an atom the server lacks is created, and an existing one is kept.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_FULLSCREEN",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (connection, name, False);

    XSync (connection, False);
    return true;
}
