#pragma once

#include <cstddef>
#include <cstdint>

// Counts, on one thread and only between arm() and disarm(), what a real-time thread must not do:
// mutex acquisitions (and which of them had to wait for another thread), waits on condition
// variables and semaphores, futex system calls, and writes to file descriptors (JUCE's Linux
// message queue wakes the message thread by writing to a socket). Each event is kept with the
// call stack that made it, so that a report can name whose code it was.
//
// The probe is a shared library that defines pthread_mutex_lock and friends: linked into an
// executable, it comes before the C library in the symbol lookup, so the calls of every module
// (the executable, JUCE's hosting, a plug-in loaded later) reach it first; it forwards each one to
// the C library. A thread that is not armed pays one thread-local test per call.
//
// Nothing here allocates or locks on the armed thread: events go into a fixed table of distinct
// stacks with a count each. Read the table (events()) only while no thread is armed.
namespace AudioThreadProbe
{
    enum class Kind : int
    {
        mutexLock,          // pthread_mutex_lock, std::mutex, juce::CriticalSection
        contendedMutexLock, // ... that found the mutex held and waited for it
        mutexTryLock,
        readWriteLock,
        conditionWait,
        semaphoreWait,
        semaphorePost, // a wake of another thread, not a wait
        futexCall,     // a direct futex system call
        write,         // write, writev, send, sendmsg
        numKinds
    };

    const char* getName (Kind kind) noexcept;

    constexpr int maxFrames = 48;

    constexpr int maxTags = 4;

    struct Event
    {
        Kind kind;
        int tag; // what the armed thread was doing (arm's argument)
        std::uint64_t count;
        int numFrames;
        void* frames[maxFrames]; // innermost first
    };

    /** Starts counting on the calling thread; the events are kept apart by `tag` (0 to maxTags - 1),
        for example by whether an editor was open. */
    void arm (int tag = 0) noexcept;
    /** Stops counting on the calling thread. */
    void disarm() noexcept;

    /** Whether the interposed functions are the ones that run (the library was linked in front
        of the C library): a mutex locked while armed must be counted. */
    bool isInterposing() noexcept;

    /** The distinct events so far; call while no thread is armed. */
    size_t getNumEvents() noexcept;
    const Event& getEvent (size_t index) noexcept;
    /** Events that did not fit into the table (counted, but without their stacks). */
    std::uint64_t getNumDroppedEvents() noexcept;

    /** Voluntary context switches (the thread blocked: a futex wait, a sleep, I/O) and involuntary
        ones (preempted) of the armed thread while it was armed. */
    std::uint64_t getVoluntarySwitches (int tag = 0) noexcept;
    std::uint64_t getInvoluntarySwitches (int tag = 0) noexcept;
    /** Page faults of the armed thread while it was armed: each is the kernel mapping a page that
        the thread touched first (fresh memory, a code page not run before), minor or major. */
    std::uint64_t getPageFaults (int tag = 0) noexcept;

    /** Forgets every event and count; call while no thread is armed. */
    void reset() noexcept;
}
