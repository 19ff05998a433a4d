#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>

#include "engine/MessageThreadPoller.h"
#include "engine/ParameterTable.h"

// The publication of the response curves to the message thread. A change on any thread asks for
// the curves it affects, one bit per band curve and one for the overall curve. On the message
// thread they are published before the change returns; from any other thread they wait for the
// message thread's next poll (or the editor's timer), which calls publishPending().
//
// Threads: request() is real-time safe on any thread (one atomic or, one thread-ID comparison).
// Publishing runs on the message thread only, under the curve lock, which the editor holds while
// it reads the curves: on Linux, JUCE's VST3 wrapper moves the message thread between a thread
// of its own and the host's UI thread, so two threads can each be the message thread at once.
// The audio thread never takes the lock.
class CurvePublisher
{
public:
    using Publish = std::function<void (juce::uint32 curveBits)>;

    static constexpr juce::uint32 bandCurve (size_t band) noexcept { return 1u << band; }
    static constexpr juce::uint32 allBandCurves = (1u << ParameterTable::numBands) - 1u;
    static constexpr juce::uint32 overallCurve = 1u << ParameterTable::numBands;

    /** publishCurves computes the curves of the bits it is given and sends the change message;
        it runs under the curve lock, on the message thread. */
    CurvePublisher (const MessageThreadPoller& messageThreadToUse, Publish publishCurves)
        : messageThread (messageThreadToUse), publish (std::move (publishCurves))
    {
    }

    void request (juce::uint32 curveBits)
    {
        pending.fetch_or (curveBits, std::memory_order_release);

        if (messageThread.isMessageThread())
            publishPending();
    }

    /** Publishes what other threads asked for; does nothing on any other thread. */
    void publishPending()
    {
        if (! messageThread.isMessageThread())
            return;

        const juce::ScopedLock curves (lock);
        const auto bits = pending.exchange (0, std::memory_order_acq_rel);

        if (bits != 0)
            publish (bits);
    }

    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    const MessageThreadPoller& messageThread;
    Publish publish;
    juce::CriticalSection lock;
    std::atomic<juce::uint32> pending { 0 };

    JUCE_DECLARE_NON_COPYABLE (CurvePublisher)
};
