/*
 * A polling thread compares each heartbeat's counter with the value it saw last and ends the
 * process when a watched one stays unchanged beyond the limit. A separate path handles crash
 * signals: it reads the same heartbeats through globals, prints their labels and runs a debugger
 * command prepared earlier. Heartbeats are added first, because both the crash report and the
 * polling thread rely on their final number.
 */
#include "Watchdog.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{
    // Globals, because a signal handler gets nothing but the signal number; they point into the
    // Watchdog, which must outlive any crash to be reported.
    Watchdog::Heartbeat* crashHeartbeats = nullptr;
    int numCrashHeartbeats = 0;
    char processId[32] {};

    // Every thread's stack, printed by gdb attached to this process (when gdb is installed).
    std::string stackDumpCommand (const char* pid)
    {
        // The order of the redirections matters: gdb's output goes to stderr first, then its own
        // error stream is dropped. The timeout bounds a gdb that gets stuck.
        return std::string ("command -v gdb >/dev/null && timeout 60 gdb -p ") + pid
               + " -batch -nx -ex 'set print frame-arguments none' -ex 'thread apply all bt 40' 1>&2 2>/dev/null";
    }

    std::string crashDumpCommand;
    timespec startedAt {};

    // Milliseconds since the watchdog started, in decimal, without allocating (signal handlers).
    const char* elapsedText() noexcept
    {
        static char text[24];
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2000 - 800 = 1200 ms.
        auto ms = (long long) (now.tv_sec - startedAt.tv_sec) * 1000 + (now.tv_nsec - startedAt.tv_nsec) / 1000000;
        char digits[24];
        int n = 0;

        // Digits come out last first, so 120 is stored as 0, 2, 1 and reversed below; do-while
        // still yields one digit for zero.
        do { digits[n++] = (char) ('0' + ms % 10); ms /= 10; } while (ms > 0 && n < 20);

        for (int i = 0; i < n; ++i)
            text[i] = digits[n - 1 - i];

        text[n] = 0;
        return text;
    }

    void writeText (const char* text) noexcept
    {
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, std::strlen (text));
    }

    void onCrash (int signalNumber)
    {
        writeText ("\nstress: crashed (signal ");
        writeText (strsignal (signalNumber));
        writeText (") after ");
        writeText (elapsedText());
        writeText (" ms; the threads were in:\n");

        for (int i = 0; i < numCrashHeartbeats; ++i)
        {
            writeText ("  ");
            writeText (crashHeartbeats[i].name);
            writeText (": ");
            writeText (crashHeartbeats[i].activity.load());
            writeText ("\n");
        }

        // fork and exec are async-signal-safe; the command was built beforehand.
        if (const auto child = ::fork(); child == 0)
        {
            ::execl ("/bin/sh", "sh", "-c", crashDumpCommand.c_str(), (char*) nullptr);
            ::_exit (127);
        }
        else if (child > 0)
        {
            // Waiting keeps this process alive while gdb reads its stacks.
            int status = 0;
            ::waitpid (child, &status, 0);
        }

        // With the default action back, the repeated signal ends the process, so its parent sees
        // the real cause.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
}

Watchdog::Watchdog (std::chrono::milliseconds hangLimit) : limit (hangLimit) {}

Watchdog::~Watchdog() { stop(); }

Watchdog::Heartbeat& Watchdog::add (const char* threadName)
{
    auto& heartbeat = heartbeats[numHeartbeats++];
    heartbeat.name = threadName;
    return heartbeat;
}

void Watchdog::start()
{
    clock_gettime (CLOCK_MONOTONIC, &startedAt);
    // Set before the thread exists, or watch() could find it false and return at once.
    running = true;
    thread = std::thread ([this] { watch(); });
}

void Watchdog::stop()
{
    running = false;

    if (thread.joinable())
        thread.join();
}

void Watchdog::installCrashReport()
{
    std::snprintf (processId, sizeof (processId), "%d", (int) ::getpid());
    crashDumpCommand = stackDumpCommand (processId);
    crashHeartbeats = heartbeats;
    numCrashHeartbeats = numHeartbeats;

    for (const auto signalNumber : { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL })
        std::signal (signalNumber, onCrash);
}

void Watchdog::watch()
{
    using Clock = std::chrono::steady_clock;
    std::uint64_t lastBeats[maxHeartbeats] {};
    Clock::time_point lastProgress[maxHeartbeats];

    for (int i = 0; i < numHeartbeats; ++i)
        lastProgress[i] = Clock::now();

    while (running)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const auto now = Clock::now();

        for (int i = 0; i < numHeartbeats; ++i)
        {
            const auto beats = heartbeats[i].beats.load();

            // An unwatched thread has its clock renewed on every pass, so it gets the full limit
            // again once it is watched.
            if (beats != lastBeats[i] || ! heartbeats[i].watched)
            {
                lastBeats[i] = beats;
                lastProgress[i] = now;
                continue;
            }

            const auto silence = std::chrono::duration_cast<std::chrono::milliseconds> (now - lastProgress[i]);

            // Polling makes the report slightly late: with a limit of 8000 ms, a silence of
            // exactly 8000 passes and the next round, about 50 ms later, reports it.
            if (silence > limit)
                reportHang (heartbeats[i], silence);
        }
    }
}

void Watchdog::reportHang (const Heartbeat& stuck, std::chrono::milliseconds silence)
{
    std::fprintf (stderr, "\nstress: HANG after %s ms: thread '%s' made no progress for %lld ms, last in: %s\n",
                  elapsedText(), stuck.name, (long long) silence.count(), stuck.activity.load());

    for (int i = 0; i < numHeartbeats; ++i)
        std::fprintf (stderr, "  %s: %s (%llu beats)\n", heartbeats[i].name, heartbeats[i].activity.load(),
                      (unsigned long long) heartbeats[i].beats.load());

    std::fflush (stderr);

    // Where every thread waits: gdb attaches to this process and prints all stacks.
    [[maybe_unused]] const auto status = std::system (stackDumpCommand (std::to_string (::getpid()).c_str()).c_str());
    std::fflush (stderr);
    // Skips destructors and exit handlers, which could wait for the stuck thread.
    std::_Exit (3);
}
