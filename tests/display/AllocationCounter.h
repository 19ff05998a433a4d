#pragma once

#include <cstddef>

// Counts the global operator new calls made on the current thread while an instance lives.
// The counting operators are defined in AllocationCounter.cpp and replace the global ones for the
// whole test executable; other threads and other scopes are not counted.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    bool wasCounting;
    std::size_t countAtStart;
};
