#pragma once

#include <X11/Xlib.h>

#include <string>
#include <sys/types.h>

// An X display for the editor, shared safely between every build on the machine: the display is
// held through a lock file (/tmp/sonavex-editor-display-N.lock, the convention of the editor's
// display tests) while it is used; a server already serving it is used as it is, otherwise an
// Xvfb is started and stopped again at the end.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();

    /** Waits up to `lockTimeoutMs` for the display, then connects (starting Xvfb if needed).
        Returns the connection, or nullptr with the reason in getProblem(). */
    ::Display* open (const std::string& displayName, int lockTimeoutMs);

    const std::string& getProblem() const noexcept { return problem; }

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

private:
    int lockFile = -1;
    pid_t server = 0;
    ::Display* connection = nullptr;
    std::string problem;
};
