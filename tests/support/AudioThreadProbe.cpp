/*
 * Counts the blocking and waking calls a thread makes between arm() and disarm(), by defining C
 * library functions under their own names. Each such function passes its kind to record(), which
 * files it with the call stack and tag in a fixed table, and then forwards to the real function
 * found behind it. Arming is per thread, while the table and totals are shared by the process.
 * Context switches and page faults come from the kernel's per-thread usage figures, as differences
 * between arming and disarming.
 */
#include "AudioThreadProbe.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1 // dlvsym, RTLD_NEXT
#endif

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
    using namespace AudioThreadProbe;

    // Initial-exec: the library is loaded with the program, and its thread-local variables must
    // not be allocated lazily on the thread being watched.
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool armed = false;
    // Set while record() works, so that interposed calls made by backtrace() are neither recorded
    // nor lead back into it.
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool recording = false;
    __attribute__ ((tls_model ("initial-exec"))) thread_local rusage armedAt {};
    __attribute__ ((tls_model ("initial-exec"))) thread_local int armedTag = 0;

    // Fixed storage, so recording never allocates. The table and the totals are neither locked nor
    // atomic: callers must keep armed threads from overlapping and read results after disarming.
    constexpr size_t tableSize = 4096;
    Event table[tableSize];
    // Occupied slots, meaning distinct events; repeats raise an event's own count instead.
    size_t used = 0;
    std::uint64_t dropped = 0;
    std::uint64_t voluntarySwitches[maxTags] {}, involuntarySwitches[maxTags] {}, pageFaults[maxTags] {};
    std::atomic<bool> interposed { false };

    // The C library's function behind an interposed one, looked up on its first use without a
    // static guard: the lookup itself may lock a mutex, which comes back through here.
    // The condition variables' current symbol version: a plain dlsym finds glibc's old one.
    template <typename Function>
    Function real (std::atomic<void*>& slot, const char* name, const char* version = nullptr) noexcept
    {
        // Relaxed order is enough: threads that race here look up the same address and store the
        // same value.
        auto* function = slot.load (std::memory_order_relaxed);

        if (function == nullptr)
        {
            function = version != nullptr ? ::dlvsym (RTLD_NEXT, name, version) : ::dlsym (RTLD_NEXT, name);
            slot.store (function, std::memory_order_relaxed);
        }

        return reinterpret_cast<Function> (function);
    }

// The lambda gives every place of use its own slot, and decltype gives the pointer the signature
// of the named function. The slot is constant-initialised, which is why it needs no guard.
#define SONAVEX_REAL(name) \
    ([]() noexcept { static std::atomic<void*> slot { nullptr }; return real<decltype (&::name)> (slot, #name); }())
#define SONAVEX_REAL_VERSION(name, version) \
    ([]() noexcept { static std::atomic<void*> slot { nullptr }; return real<decltype (&::name)> (slot, #name, version); }())

    // backtrace() loads the unwinder on its first call: at start-up, not on the armed thread.
    __attribute__ ((constructor)) void loadUnwinder()
    {
        void* frames[4];
        ::backtrace (frames, 4);
    }

    size_t hashOf (Kind kind, int tag, void* const* frames, int numFrames) noexcept
    {
        // Kind and tag go into the hash as well as the stack, so the same call site under two tags
        // starts from different hashes. Different events may still collide; record() compares the
        // full contents.
        auto hash = ((size_t) kind * 8 + (size_t) tag) * 0x9e3779b97f4a7c15ull;

        for (int i = 0; i < numFrames; ++i)
            hash = (hash ^ (size_t) frames[i]) * 0x100000001b3ull;

        return hash;
    }

    void record (Kind kind) noexcept
    {
        // The normal exit for threads that are not being watched, and for calls made during a
        // recording.
        if (! armed || recording)
            return;

        recording = true;
        interposed = true;

        void* frames[maxFrames + 2];
        // Leaves out this function and the interposed one.
        const auto depth = ::backtrace (frames, maxFrames + 2) - 2;
        auto* const stack = frames + 2;
        // A backtrace of fewer than two frames would give a negative depth; it is stored as an
        // empty stack.
        const auto numFrames = depth > 0 ? depth : 0;
        const auto start = hashOf (kind, armedTag, stack, numFrames) % tableSize;

        // Linear probing with wrap-around: an event that hashes to 4095 and finds it taken by
        // another tries 0, then 1. Slots are never freed one by one, so the first empty slot
        // proves that the event is new.
        for (size_t probe = 0; probe < tableSize; ++probe)
        {
            const auto slot = (start + probe) % tableSize;
            auto& event = table[slot];

            if (event.count == 0)
            {
                event.kind = kind;
                event.tag = armedTag;
                event.numFrames = numFrames;
                std::memcpy (event.frames, stack, sizeof (void*) * (size_t) numFrames);
                event.count = 1;
                ++used;
                recording = false;
                return;
            }

            if (event.kind == kind && event.tag == armedTag && event.numFrames == numFrames
                && std::memcmp (event.frames, stack, sizeof (void*) * (size_t) numFrames) == 0)
            {
                ++event.count;
                recording = false;
                return;
            }
        }

        // All slots hold other events, so this one is only counted.
        ++dropped;
        recording = false;
    }
}

namespace AudioThreadProbe
{
    const char* getName (Kind kind) noexcept
    {
        switch (kind)
        {
            case Kind::mutexLock: return "mutex lock";
            case Kind::contendedMutexLock: return "mutex lock that waited";
            case Kind::mutexTryLock: return "mutex try-lock";
            case Kind::readWriteLock: return "read-write lock";
            case Kind::conditionWait: return "condition wait";
            case Kind::semaphoreWait: return "semaphore wait";
            case Kind::semaphorePost: return "semaphore post";
            case Kind::futexCall: return "futex call";
            case Kind::write: return "write";
            case Kind::numKinds: break;
        }

        return "?";
    }

    void arm (int tag) noexcept
    {
        // A tag out of range is filed under 0, which also keeps the array accesses in disarm()
        // within bounds.
        armedTag = tag >= 0 && tag < maxTags ? tag : 0;
        ::getrusage (RUSAGE_THREAD, &armedAt);
        armed = true;
    }

    void disarm() noexcept
    {
        armed = false;
        rusage now {};
        ::getrusage (RUSAGE_THREAD, &now);
        // The kernel's figures grow over the thread's life, so only the difference belongs to this
        // section: 12 at arming and 15 now adds 3 to the tag.
        voluntarySwitches[armedTag] += (std::uint64_t) (now.ru_nvcsw - armedAt.ru_nvcsw);
        involuntarySwitches[armedTag] += (std::uint64_t) (now.ru_nivcsw - armedAt.ru_nivcsw);
        pageFaults[armedTag] += (std::uint64_t) ((now.ru_minflt - armedAt.ru_minflt) + (now.ru_majflt - armedAt.ru_majflt));
    }

    bool isInterposing() noexcept
    {
        // Locks a mutex of its own while armed: the flag comes back true only if that call reached
        // record(). Call it before measuring, since it leaves the thread disarmed and its reset()
        // empties the table and all totals.
        static std::mutex mutex;
        const auto wasInterposed = interposed.exchange (false);
        const auto before = used;
        arm (0);
        mutex.lock();
        mutex.unlock();
        disarm();
        const auto seen = interposed.load();
        interposed = wasInterposed || seen;
        // Forget the event of this check.
        if (used > before)
            reset();
        return seen;
    }

    size_t getNumEvents() noexcept { return used; }

    const Event& getEvent (size_t index) noexcept
    {
        // The index counts occupied slots in table order, not in order of recording: with slots 5
        // and 9 in use, index 1 is slot 9. New events can shift the numbering, and an index past
        // the end gives slot 0, which may be empty.
        size_t seen = 0;

        for (auto& event : table)
            if (event.count != 0 && seen++ == index)
                return event;

        return table[0];
    }

    std::uint64_t getNumDroppedEvents() noexcept { return dropped; }
    std::uint64_t getVoluntarySwitches (int tag) noexcept { return tag >= 0 && tag < maxTags ? voluntarySwitches[tag] : 0; }
    std::uint64_t getInvoluntarySwitches (int tag) noexcept { return tag >= 0 && tag < maxTags ? involuntarySwitches[tag] : 0; }
    std::uint64_t getPageFaults (int tag) noexcept { return tag >= 0 && tag < maxTags ? pageFaults[tag] : 0; }

    void reset() noexcept
    {
        // A zero count marks a slot as free, so the old stack can stay until it is overwritten.
        for (auto& event : table)
            event.count = 0;

        used = 0;
        dropped = 0;
        for (int tag = 0; tag < maxTags; ++tag)
            voluntarySwitches[tag] = involuntarySwitches[tag] = pageFaults[tag] = 0;
    }
}

//==================================================================================================
// The interposed functions.
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (! armed || recording)
            return SONAVEX_REAL (pthread_mutex_lock) (mutex);

        // Recorded even when the lock is free; one that has to wait adds a second event below. The
        // try-lock goes straight to the real function, so it does not show up as a try-lock by the
        // caller.
        record (Kind::mutexLock);

        // A lock that is free is taken at once; one that is held makes this thread wait.
        if (SONAVEX_REAL (pthread_mutex_trylock) (mutex) == 0)
            return 0;

        record (Kind::contendedMutexLock);
        return SONAVEX_REAL (pthread_mutex_lock) (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        record (Kind::mutexTryLock);
        return SONAVEX_REAL (pthread_mutex_trylock) (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* timeout)
    {
        // Filed as a plain mutex lock, whether or not it waits.
        record (Kind::mutexLock);
        return SONAVEX_REAL (pthread_mutex_timedlock) (mutex, timeout);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        record (Kind::readWriteLock);
        return SONAVEX_REAL (pthread_rwlock_rdlock) (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        record (Kind::readWriteLock);
        return SONAVEX_REAL (pthread_rwlock_wrlock) (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        // Recorded before the call, so the event is there even if the wait never ends.
        record (Kind::conditionWait);
        return SONAVEX_REAL_VERSION (pthread_cond_wait, "GLIBC_2.3.2") (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* timeout)
    {
        record (Kind::conditionWait);
        return SONAVEX_REAL_VERSION (pthread_cond_timedwait, "GLIBC_2.3.2") (condition, mutex, timeout);
    }

    int sem_wait (sem_t* semaphore)
    {
        record (Kind::semaphoreWait);
        return SONAVEX_REAL (sem_wait) (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* timeout)
    {
        record (Kind::semaphoreWait);
        return SONAVEX_REAL (sem_timedwait) (semaphore, timeout);
    }

    int sem_post (sem_t* semaphore)
    {
        record (Kind::semaphorePost);
        return SONAVEX_REAL (sem_post) (semaphore);
    }

    long syscall (long number, ...)
    {
        va_list arguments;
        va_start (arguments, number);
        long a[6];

        // The number of arguments passed is unknown here, so all six a Linux system call can take
        // are read and handed on.
        for (auto& argument : a)
            argument = va_arg (arguments, long);

        va_end (arguments);

        if (number == SYS_futex)
            record (Kind::futexCall);

        return SONAVEX_REAL (syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }

    ssize_t write (int fd, const void* data, size_t size)
    {
        // Recorded for any descriptor, and under the same kind as writev, send and sendmsg; the
        // stored stack tells them apart.
        record (Kind::write);
        return SONAVEX_REAL (write) (fd, data, size);
    }

    ssize_t writev (int fd, const iovec* vectors, int count)
    {
        record (Kind::write);
        return SONAVEX_REAL (writev) (fd, vectors, count);
    }

    ssize_t send (int fd, const void* data, size_t size, int flags)
    {
        record (Kind::write);
        return SONAVEX_REAL (send) (fd, data, size, flags);
    }

    ssize_t sendmsg (int fd, const msghdr* message, int flags)
    {
        record (Kind::write);
        return SONAVEX_REAL (sendmsg) (fd, message, flags);
    }
}
