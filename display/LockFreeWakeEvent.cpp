/*
 * Implements the auto-reset event twice, over a Win32 semaphore and over a POSIX one. Both rest on
 * one handshake: `pending` goes up before a post and comes down only after a wait has taken that
 * post, so the semaphore's count never exceeds 1. A wait that fails leaves the flag alone.
 */
#include "display/LockFreeWakeEvent.h"

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <cerrno>
 #include <ctime>
#endif

#if defined (_WIN32)

LockFreeWakeEvent::LockFreeWakeEvent() : semaphore (CreateSemaphoreW (nullptr, 0, 1, nullptr)) {}
LockFreeWakeEvent::~LockFreeWakeEvent() { CloseHandle (semaphore); }

void LockFreeWakeEvent::signal() noexcept
{
    if (! pending.exchange (true, std::memory_order_acq_rel))
        ReleaseSemaphore (semaphore, 1, nullptr);
}

bool LockFreeWakeEvent::wait (int timeoutMs) noexcept
{
    if (WaitForSingleObject (semaphore, (DWORD) (timeoutMs < 0 ? 0 : timeoutMs)) != WAIT_OBJECT_0)
        return false;

    // Cleared only after the count is taken. A signal arriving before this store posts nothing and
    // merges into this return.
    pending.store (false, std::memory_order_release);
    return true;
}

#else

LockFreeWakeEvent::LockFreeWakeEvent() { sem_init (&semaphore, 0, 0); }
LockFreeWakeEvent::~LockFreeWakeEvent() { sem_destroy (&semaphore); }

void LockFreeWakeEvent::signal() noexcept
{
    // sem_post is an atomic increment and, when a thread sleeps on it, a futex wake.
    if (! pending.exchange (true, std::memory_order_acq_rel))
        sem_post (&semaphore);
}

bool LockFreeWakeEvent::wait (int timeoutMs) noexcept
{
    timespec deadline {};
    clock_gettime (CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;

    // Both parts are below one second, so one carry is enough: 0.9 s plus 250 ms gives 1 s and
    // 150000000 ns.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    int result;

    // The deadline is absolute, so retrying after an interrupting signal does not lengthen the
    // wait.
    do
        result = sem_timedwait (&semaphore, &deadline);
    while (result != 0 && errno == EINTR);

    if (result != 0)
        return false;

    pending.store (false, std::memory_order_release);
    return true;
}

#endif
