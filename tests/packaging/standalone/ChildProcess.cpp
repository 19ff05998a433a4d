/*
 * Forks and execs a program, then polls it with non-blocking waitpid calls; the first successful
 * reap is kept in status, after which the pid is neither waited for nor signalled again.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ChildProcess::ChildProcess (const std::string& program, const std::vector<std::pair<std::string, std::string>>& environment)
{
    pid = ::fork();

    // If exec fails, _exit ends the child with 127 without running exit handlers inherited from
    // the test.
    if (pid == 0)
    {
        for (const auto& [name, value] : environment)
            ::setenv (name.c_str(), value.c_str(), 1);

        ::execl (program.c_str(), program.c_str(), (char*) nullptr);
        ::_exit (127);
    }
}

ChildProcess::~ChildProcess()
{
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        waitForExit (std::chrono::seconds (5));
    }
}

bool ChildProcess::isRunning()
{
    // A failed fork leaves -1, which kill would take as every process it may signal.
    if (pid <= 0 || status.has_value())
        return false;

    int result = 0;

    if (::waitpid (pid, &result, WNOHANG) == pid)
    {
        status = result;
        return false;
    }

    return true;
}

void ChildProcess::sendSignal (int signalNumber)
{
    if (isRunning())
        ::kill (pid, signalNumber);
}

std::optional<int> ChildProcess::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    // Polling also reaps, so even a zero timeout checks once.
    while (isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return status;
}
