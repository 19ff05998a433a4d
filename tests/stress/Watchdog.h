#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// Tells a hang from slow progress: every thread of the stress host has a heartbeat it advances
// and a label of what it is doing. When a thread that should be running makes no progress for
// the time limit, the watchdog prints each thread's label and every thread's stack (through gdb,
// when installed) and ends the process with exit code 3. A crash (signal) prints the labels too.
class Watchdog
{
public:
    struct Heartbeat
    {
        const char* name = "";
        std::atomic<std::uint64_t> beats { 0 };
        std::atomic<const char*> activity { "starting" };
        std::atomic<bool> watched { true };     // false while the thread waits on purpose

        void beat (const char* now) noexcept
        {
            activity.store (now, std::memory_order_relaxed);
            beats.fetch_add (1, std::memory_order_relaxed);
        }
    };

    static constexpr int maxHeartbeats = 4;

    explicit Watchdog (std::chrono::milliseconds hangLimit);
    ~Watchdog();

    /** A heartbeat for one thread; call before start(). */
    Heartbeat& add (const char* threadName);

    void start();
    void stop();

    /** Prints the labels of every heartbeat on SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL. */
    void installCrashReport();

private:
    void watch();
    [[noreturn]] void reportHang (const Heartbeat& stuck, std::chrono::milliseconds silence);

    const std::chrono::milliseconds limit;
    Heartbeat heartbeats[maxHeartbeats];
    int numHeartbeats = 0;
    std::atomic<bool> running { false };
    std::thread thread;
};
