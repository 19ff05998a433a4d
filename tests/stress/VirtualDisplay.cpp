/*
 * Opens the X connection, on a freshly started private server when no name is given, and exports
 * the name once it works.
 */
#include "VirtualDisplay.h"

#include <cstdlib>

VirtualDisplay::~VirtualDisplay()
{
    // The body runs before members are destroyed, so the connection closes ahead of the server.
    if (connection != nullptr)
        XCloseDisplay (connection);
}

::Display* VirtualDisplay::open (const std::string& displayName)
{
    auto name = displayName;

    if (name.empty())
    {
        if (! server.start())
        {
            problem = server.getProblem();
            return nullptr;
        }

        name = server.getDisplayName();
    }

    connection = XOpenDisplay (name.c_str());

    if (connection == nullptr)
    {
        problem = "no X server on " + name;
        return nullptr;
    }

    // The plug-in opens its own connection from DISPLAY.
    ::setenv ("DISPLAY", name.c_str(), 1);
    return connection;
}
