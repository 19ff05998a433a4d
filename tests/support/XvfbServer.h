#pragma once

#include <string>
#include <sys/types.h>

// A private Xvfb for one test process: the server chooses a free display number itself
// (-displayfd), so that other checkouts, a desktop or a stale server never meet the tests. It
// ends with this object, and with the process that started it should that die first. Start it
// from the main thread before other threads exist (it forks).
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();

    /** Starts the server and waits up to `timeoutMs` until it accepts connections.
        Returns false with the reason in getProblem(). */
    bool start (const std::string& screen = "1600x1000x24", int timeoutMs = 20000);

    /** The display's name, ":N", once started. */
    const std::string& getDisplayName() const noexcept { return displayName; }
    const std::string& getProblem() const noexcept { return problem; }

    /** Ends the server (it removes its socket and lock file); the destructor does this too. */
    void stop();

    XvfbServer (const XvfbServer&) = delete;
    XvfbServer& operator= (const XvfbServer&) = delete;

private:
    pid_t server = 0;
    std::string displayName, problem;
};
