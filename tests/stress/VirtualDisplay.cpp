#include "VirtualDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    template <typename Condition>
    bool waitFor (Condition condition, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return condition();

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return true;
    }

    std::string findProgram (const std::string& name)
    {
        const auto* path = std::getenv ("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";

        for (size_t start = 0; start <= folders.size();)
        {
            const auto end = std::min (folders.find (':', start), folders.size());
            const auto candidate = folders.substr (start, end - start) + "/" + name;

            if (! candidate.empty() && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;

            start = end + 1;
        }

        return {};
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (connection != nullptr)
        XCloseDisplay (connection);

    if (server > 0)
    {
        ::kill (server, SIGTERM);   // lets the server remove its socket and lock file
        ::waitpid (server, nullptr, 0);
    }

    if (lockFile >= 0)
        ::close (lockFile);
}

::Display* VirtualDisplay::open (const std::string& displayName, int lockTimeoutMs)
{
    const auto number = displayName.substr (displayName.find (':') + 1);
    const auto lockPath = "/tmp/sonavex-editor-display-" + number + ".lock";
    lockFile = ::open (lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);  // not inherited by Xvfb

    if (lockFile < 0 || ! waitFor ([this] { return ::flock (lockFile, LOCK_EX | LOCK_NB) == 0; }, lockTimeoutMs))
    {
        problem = "display " + displayName + " stayed busy (" + lockPath + ")";
        return nullptr;
    }

    connection = XOpenDisplay (displayName.c_str());

    if (connection == nullptr)
    {
        const auto xvfb = findProgram ("Xvfb");

        if (xvfb.empty())
        {
            problem = "Xvfb is not installed";
            return nullptr;
        }

        // The server ends with this process, also when the watchdog or a crash ends it abruptly.
        server = ::fork();

        if (server == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            const auto quiet = ::open ("/dev/null", O_WRONLY);
            ::dup2 (quiet, STDOUT_FILENO);
            ::dup2 (quiet, STDERR_FILENO);
            ::execl (xvfb.c_str(), xvfb.c_str(), displayName.c_str(), "-screen", "0", "1600x1000x24",
                     "-nolisten", "tcp", (char*) nullptr);
            ::_exit (127);
        }

        waitFor ([&] { return (connection = XOpenDisplay (displayName.c_str())) != nullptr; }, 10000);
    }

    if (connection == nullptr)
    {
        problem = "no X server on " + displayName;
        return nullptr;
    }

    // The plug-in opens its own connection from DISPLAY.
    ::setenv ("DISPLAY", displayName.c_str(), 1);
    return connection;
}
