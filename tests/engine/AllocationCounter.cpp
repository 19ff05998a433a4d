/*
 * Replaces the C allocation functions and the global operator new and delete with versions that
 * forward to glibc's allocator and, while counting is on, add to totals kept per thread. An
 * AllocationCounter remembers the totals at its start, switches counting on and reports the
 * differences, so instances can nest. Each must be read and destroyed on the thread that created
 * it, inner ones first. Blocks are noted after they are obtained and before they are given back,
 * because their usable size can be read only while they exist. With SONAVEX_SANITIZER defined,
 * none of the replacements are compiled and the getters return zero.
 */
#include "AllocationCounter.h"

#if ! defined (SONAVEX_SANITIZER)

#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <new>

// glibc's own entry points. The replacements must call these: a call to malloc from inside malloc
// would come back to itself without end.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Plain thread-locals with constant initialisers: reading them never allocates.
    thread_local bool counting = false;
    // Running totals that no instance resets; each counter subtracts the values it saw at its
    // start.
    thread_local size_t allocations = 0;
    // The sizes callers asked for, without the allocator's rounding.
    thread_local size_t bytesRequested = 0;
    // Kept in usable sizes because free is not told the requested one. Signed, as blocks from
    // before counting began may be freed during it.
    thread_local long long bytesRetained = 0;

    // Returns p unchanged, so it can wrap an allocation call. A null p, a failed allocation, is
    // not counted.
    void* noteAllocation (void* p, size_t size) noexcept
    {
        if (counting && p != nullptr)
        {
            ++allocations;
            bytesRequested += size;
            bytesRetained += (long long) malloc_usable_size (p);
        }
        return p;
    }

    // Must run before the block is released: malloc_usable_size may not be called on freed memory.
    void noteFree (void* p) noexcept
    {
        if (counting && p != nullptr)
            bytesRetained -= (long long) malloc_usable_size (p);
    }

    void* allocateOrThrow (size_t size)
    {
        // operator new must not return null for a size of zero, which malloc is allowed to do, so
        // one byte is fetched. The note still gets the original size: new of 0 bytes counts as one
        // allocation of 0 bytes.
        if (auto* p = noteAllocation (__libc_malloc (size == 0 ? 1 : size), size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
    {
        if (auto* p = noteAllocation (__libc_memalign ((size_t) alignment, size == 0 ? 1 : size), size))
            return p;
        throw std::bad_alloc();
    }

    // Serves plain and aligned blocks alike, since __libc_free takes both.
    void release (void* p) noexcept
    {
        noteFree (p);
        __libc_free (p);
    }
}

AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (allocations), bytesAtStart (bytesRequested), retainedAtStart (bytesRetained), wasCounting (counting)
{
    counting = true;
}

// Restores the earlier state instead of switching off, so the end of an inner counter does not
// stop an outer one.
AllocationCounter::~AllocationCounter() noexcept { counting = wasCounting; }

size_t AllocationCounter::getNumAllocations() const noexcept        { return allocations - allocationsAtStart; }
size_t AllocationCounter::getNumBytesAllocated() const noexcept     { return bytesRequested - bytesAtStart; }
// Negative when more is freed than allocated, for instance when a block from before this counter's
// start is released.
long long AllocationCounter::getNumBytesRetained() const noexcept   { return bytesRetained - retainedAtStart; }
bool AllocationCounter::countsAllocations() noexcept                { return true; }

//==================================================================================================
extern "C"
{
    void* malloc (size_t size)                  { return noteAllocation (__libc_malloc (size), size); }
    // Where n * size overflows, glibc's calloc returns null and the wrapped product is never
    // added.
    void* calloc (size_t n, size_t size)        { return noteAllocation (__libc_calloc (n, size), n * size); }
    void* memalign (size_t alignment, size_t size) { return noteAllocation (__libc_memalign (alignment, size), size); }
    void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }
    void free (void* p)                         { release (p); }

    // The old block is measured before the call, which may free it. Growing a block from 100 to
    // 200 bytes adds 200 to the requested bytes, but only the difference of the usable sizes to
    // the retained ones.
    void* realloc (void* p, size_t size)
    {
        // Any realloc may move the block: count it as an allocation.
        noteFree (p);
        return noteAllocation (__libc_realloc (p, size), size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        *result = memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}

// These go straight to the __libc functions and not through the malloc above, so one new counts
// once.
void* operator new (size_t size)                                        { return allocateOrThrow (size); }
void* operator new[] (size_t size)                                      { return allocateOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept        { return noteAllocation (__libc_malloc (size == 0 ? 1 : size), size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept      { return noteAllocation (__libc_malloc (size == 0 ? 1 : size), size); }
void* operator new (size_t size, std::align_val_t a)                    { return allocateAlignedOrThrow (size, a); }
void* operator new[] (size_t size, std::align_val_t a)                  { return allocateAlignedOrThrow (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return noteAllocation (__libc_memalign ((size_t) a, size == 0 ? 1 : size), size); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return noteAllocation (__libc_memalign ((size_t) a, size == 0 ? 1 : size), size); }

// The size and alignment passed to some of these overloads are not needed: the allocator knows the
// block's usable size.
void operator delete (void* p) noexcept                                 { release (p); }
void operator delete[] (void* p) noexcept                               { release (p); }
void operator delete (void* p, size_t) noexcept                         { release (p); }
void operator delete[] (void* p, size_t) noexcept                       { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept          { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept        { release (p); }
void operator delete (void* p, std::align_val_t) noexcept               { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept             { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept       { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept     { release (p); }

#else

// The sanitizer's allocator stays in place: nothing is counted.
AllocationCounter::AllocationCounter() noexcept : allocationsAtStart (0), bytesAtStart (0), retainedAtStart (0), wasCounting (false) {}
AllocationCounter::~AllocationCounter() noexcept = default;
size_t AllocationCounter::getNumAllocations() const noexcept        { return 0; }
size_t AllocationCounter::getNumBytesAllocated() const noexcept     { return 0; }
long long AllocationCounter::getNumBytesRetained() const noexcept   { return 0; }
// Makes SONAVEX_SKIP_WITHOUT_ALLOCATION_COUNTER skip the test, where zero counts would otherwise
// pass for real ones.
bool AllocationCounter::countsAllocations() noexcept                { return false; }

#endif
