#pragma once

#include <string>
#include <sys/types.h>

// A private Xvfb for one test process, on a free display number from a high range (never :0,
// where programs without DISPLAY would connect), so that other checkouts, a desktop or a stale
// server never meet the tests, and tests without a display never meet this server. It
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
    static constexpr int firstDisplayNumber = 100, displayNumberRange = 800, maximumAttempts = 64;
    static constexpr const char* displayTaken = "display taken";

    bool startOn (const std::string& xvfb, int number, const std::string& screen, int timeoutMs);

    pid_t server = 0;
    std::string displayName, problem;
};
