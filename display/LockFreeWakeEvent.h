#pragma once

#include <atomic>

#if defined (_WIN32)
 using LockFreeWakeEventHandle = void*;
#else
 #include <semaphore.h>
 using LockFreeWakeEventHandle = sem_t;
#endif

// An auto-reset event that the audio thread can signal without taking any lock (juce::WaitableEvent
// locks a mutex in signal(), which the waiting thread may hold). signal() is an atomic exchange
// plus, at most once per wait, a semaphore post; one waiting thread consumes the signals.
class LockFreeWakeEvent
{
public:
    LockFreeWakeEvent();
    ~LockFreeWakeEvent();

    /** Wakes the waiting thread, or the next wait. Never blocks, never allocates. */
    void signal() noexcept;

    /** Waits until signalled or `timeoutMs` has passed; returns true when signalled. Signals
        that arrive while nobody waits are coalesced into one. */
    bool wait (int timeoutMs) noexcept;

private:
    std::atomic<bool> pending { false };
    LockFreeWakeEventHandle semaphore;

    LockFreeWakeEvent (const LockFreeWakeEvent&) = delete;
    LockFreeWakeEvent& operator= (const LockFreeWakeEvent&) = delete;
};
