#pragma once

#include <cstddef>

// Counts the mutex and read-write lock acquisitions made on the calling thread while an instance
// exists. Linking LockCounter.cpp interposes pthread_mutex_lock, pthread_mutex_trylock and the
// pthread_rwlock lock calls (the executable must export them: link with -rdynamic), so the locks
// of a plug-in module loaded into the process are seen too (juce::CriticalSection, std::mutex).
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter() noexcept;

    size_t getNumLocks() const noexcept;

    /** False in sanitizer builds, whose runtimes interpose the same calls. */
    static bool countsLocks() noexcept;

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

private:
    // The sanitizer builds' stand-in counts nothing and uses neither.
    [[maybe_unused]] size_t locksAtStart;
    [[maybe_unused]] bool wasCounting;
};
