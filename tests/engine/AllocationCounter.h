#pragma once

#include <cstddef>

// Counts the heap allocations made on the calling thread while an instance exists. Linking
// AllocationCounter.cpp replaces the global operator new/delete and interposes malloc, calloc,
// realloc and the aligned allocators, so allocations inside the framework and the C++ library are
// seen too. Other threads (analysers, timers) are never counted.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    size_t getNumAllocations() const noexcept;
    size_t getNumBytesAllocated() const noexcept;
    /** Bytes allocated minus bytes freed on this thread, by the allocator's usable sizes. */
    long long getNumBytesRetained() const noexcept;

    /** False in sanitizer builds, where the sanitizer's allocator stays in place. */
    static bool countsAllocations() noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    // The sanitizer builds' stand-in counts nothing and uses none of these.
    [[maybe_unused]] size_t allocationsAtStart, bytesAtStart;
    [[maybe_unused]] long long retainedAtStart;
    [[maybe_unused]] bool wasCounting;
};

// A test that counts allocations starts with this: it skips where nothing can be counted.
#define SONAVEX_SKIP_WITHOUT_ALLOCATION_COUNTER() \
    if (! AllocationCounter::countsAllocations()) \
        GTEST_SKIP() << "sanitizer build: the sanitizer's allocator replaces the allocation counter's"
