#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>

// The processor's hold on the message thread: knows that thread by its ID, and calls a function
// on it at a fixed interval while it runs. The processor uses it to publish, on the message
// thread, what changes made on other threads left pending (curves, the change message, a
// restored editor size): those threads only set flags.
//
// Threads: isMessageThread() is real-time safe on any thread, a comparison of thread IDs (JUCE
// 7.0.5's MessageManager::isThisTheMessageThread locks a mutex). The rest runs on the message
// thread, or on the thread that constructs the processor.
class MessageThreadPoller : private juce::Timer
{
public:
    /** Knows the message thread already when a message manager exists. */
    explicit MessageThreadPoller (std::function<void()> callbackToRun)
        : callback (std::move (callbackToRun))
    {
        if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
            messageThread = messageManager->getCurrentMessageThread();
    }

    ~MessageThreadPoller() override { stopTimer(); }

    /** Starts polling, when there is a message manager to deliver timer callbacks. */
    void start (int intervalMs)
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (intervalMs);
    }

    bool isPolling() const noexcept { return isTimerRunning(); }

    /** False until the message thread is known. */
    bool isMessageThread() const noexcept
    {
        const auto id = messageThread.load();
        return id != nullptr && juce::Thread::getCurrentThreadId() == id;
    }

    /** Learns the message thread, when called on it: a processor made before there was a
        message manager learns it from the editor or from the poll. */
    void rememberIfMessageThread() noexcept
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            messageThread = juce::Thread::getCurrentThreadId();
    }

private:
    void timerCallback() override
    {
        rememberIfMessageThread();
        callback();
    }

    std::function<void()> callback;
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (MessageThreadPoller)
};
