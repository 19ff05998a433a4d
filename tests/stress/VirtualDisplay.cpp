#include "VirtualDisplay.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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

        std::string arguments[] { xvfb, displayName, "-screen", "0", "1600x1000x24", "-nolisten", "tcp" };
        char* argv[] { arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                       arguments[4].data(), arguments[5].data(), arguments[6].data(), nullptr };

        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        if (posix_spawn (&server, argv[0], &quiet, nullptr, argv, environ) != 0)
            server = 0;

        posix_spawn_file_actions_destroy (&quiet);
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
