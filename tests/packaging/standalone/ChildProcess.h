#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A program started by the test, with extra environment variables; waits are bounded.
class ChildProcess
{
public:
    ChildProcess (const std::string& program, const std::vector<std::pair<std::string, std::string>>& environment);
    ~ChildProcess(); // kills the program if it still runs

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    bool isRunning();
    void sendSignal (int signalNumber);

    /** The wait status once the program has ended within the timeout, else nullopt. */
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

private:
    pid_t pid = -1;
    std::optional<int> status;
};
