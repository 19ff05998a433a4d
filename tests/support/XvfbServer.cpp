#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::string findProgram (const std::string& name)
    {
        const auto* path = std::getenv ("PATH");
        const std::string folders = path != nullptr ? path : "/usr/bin:/bin";

        for (size_t start = 0; start <= folders.size();)
        {
            const auto end = std::min (folders.find (':', start), folders.size());
            const auto folder = folders.substr (start, end - start);

            if (! folder.empty() && folder[0] == '/' && ::access ((folder + "/" + name).c_str(), X_OK) == 0)
                return folder + "/" + name;

            start = end + 1;
        }

        return {};
    }
}

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start (const std::string& screen, int timeoutMs)
{
    const auto xvfb = findProgram ("Xvfb");

    if (xvfb.empty())
    {
        problem = "Xvfb is not installed (scripts/install-deps.sh installs it)";
        return false;
    }

    // Xvfb's own choice (-displayfd alone) is the lowest free number, usually :0, where every
    // program without DISPLAY (JUCE falls back to ":0.0") would meet this server and lose it when
    // the test ends. So the number is ours, from a range far above desktops, tried until one is
    // free: Xvfb refuses a taken one at once, and its lock file makes the choice race-free.
    const int first = firstDisplayNumber + (int) (::getpid() % displayNumberRange);

    for (int attempt = 0; attempt < maximumAttempts; ++attempt)
    {
        const auto number = firstDisplayNumber + (first - firstDisplayNumber + attempt) % displayNumberRange;

        if (startOn (xvfb, number, screen, timeoutMs))
            return true;

        if (problem != displayTaken)
            return false;
    }

    problem = "no free display among " + std::to_string (maximumAttempts) + " tried from :" + std::to_string (first);
    return false;
}

bool XvfbServer::startOn (const std::string& xvfb, int number, const std::string& screen, int timeoutMs)
{
    int ready[2];

    if (::pipe2 (ready, O_CLOEXEC) != 0)
    {
        problem = "no pipe for Xvfb's display number";
        return false;
    }

    // Everything the child needs is prepared before the fork: after it, only calls that are safe
    // in a child of a threaded process.
    const auto display = ":" + std::to_string (number);
    const auto descriptor = std::to_string (ready[1]);
    std::vector<const char*> arguments { xvfb.c_str(),  display.c_str(), "-displayfd", descriptor.c_str(),
                                         "-screen",     "0",             screen.c_str(), "-nolisten",
                                         "tcp",         nullptr };
    const auto parent = ::getpid();
    server = ::fork();

    if (server == 0)
    {
        // The server ends with the test, also when a timeout or a crash ends it abruptly.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (::getppid() != parent)
            ::_exit (127);

        const auto quiet = ::open ("/dev/null", O_RDWR);
        ::dup2 (quiet, STDIN_FILENO);
        ::dup2 (quiet, STDOUT_FILENO);
        ::dup2 (quiet, STDERR_FILENO);
        ::fcntl (ready[1], F_SETFD, 0);   // the one descriptor Xvfb inherits
        ::execv (arguments[0], const_cast<char* const*> (arguments.data()));
        ::_exit (127);
    }

    ::close (ready[1]);

    if (server < 0)
    {
        server = 0;
        ::close (ready[0]);
        problem = "cannot start Xvfb";
        return false;
    }

    // Xvfb writes "N\n" once it accepts connections; end of file means it exited.
    std::string reported;
    pollfd waiting { ready[0], POLLIN, 0 };
    bool silent = false;

    while (reported.empty() || reported.back() != '\n')
    {
        const auto polled = ::poll (&waiting, 1, timeoutMs);

        if (polled < 0 && errno == EINTR)
            continue;

        silent = polled == 0;
        char buffer[16];
        const auto count = polled > 0 ? ::read (ready[0], buffer, sizeof (buffer)) : 0;

        if (count <= 0)
            break;

        reported.append (buffer, (size_t) count);
    }

    ::close (ready[0]);

    if (reported != std::to_string (number) + "\n")
    {
        // An exit without a word is a taken display; a server that stays silent is a failure.
        problem = reported.empty() && ! silent ? displayTaken
                                               : "Xvfb did not report display " + display + " in time";
        stop();
        return false;
    }

    displayName = display;
    return true;
}

void XvfbServer::stop()
{
    if (server > 0)
    {
        ::kill (server, SIGTERM);   // lets the server remove its socket and lock file
        ::waitpid (server, nullptr, 0);
        server = 0;
    }
}
