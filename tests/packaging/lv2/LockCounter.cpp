/*
 * Defines the pthread lock functions itself, counts a call when the calling thread has counting
 * on, and forwards it to the next definition. A LockCounter switches the flag on and remembers the
 * count it started from, so instances nest: an outer one includes the locks of an inner one.
 * Sanitizer builds interpose nothing and report zero.
 */
#include "LockCounter.h"

#if ! defined(SONAVEX_SANITIZER)

#include <dlfcn.h>
#include <pthread.h>

namespace
{
    thread_local bool counting = false;
    thread_local size_t locks = 0;

    template <typename Function>
    Function next (const char* name) noexcept
    {
        // RTLD_NEXT skips this module's own definition; calling the function by name would recurse
        // for ever.
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }

    void note() noexcept
    {
        if (counting)
            ++locks;
    }
}

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        note();
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        // Counted before the attempt, so a trylock that fails counts too.
        note();
        return real (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        note();
        return real (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        note();
        return real (lock);
    }
}

LockCounter::LockCounter() noexcept : locksAtStart (locks), wasCounting (counting) { counting = true; }
// Restores the earlier flag instead of clearing it, so an enclosing counter goes on counting.
LockCounter::~LockCounter() noexcept { counting = wasCounting; }
size_t LockCounter::getNumLocks() const noexcept { return locks - locksAtStart; }
bool LockCounter::countsLocks() noexcept { return true; }

#else

LockCounter::LockCounter() noexcept : locksAtStart (0), wasCounting (false) {}
LockCounter::~LockCounter() noexcept = default;
size_t LockCounter::getNumLocks() const noexcept { return 0; }
bool LockCounter::countsLocks() noexcept { return false; }

#endif
