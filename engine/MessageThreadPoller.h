#pragma once

#include <juce_events/juce_events.h>
#include <functional>

// Calls a function on the message thread at a fixed interval while it runs. The processor uses it
// to publish, on the message thread, what changes made on other threads left pending (curves, the
// change message, a restored editor size): those threads only set flags.
class MessageThreadPoller : private juce::Timer
{
public:
    explicit MessageThreadPoller (std::function<void()> callbackToRun)
        : callback (std::move (callbackToRun))
    {
    }

    ~MessageThreadPoller() override { stopTimer(); }

    /** Starts polling, when there is a message manager to deliver timer callbacks. */
    void start (int intervalMs)
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (intervalMs);
    }

    bool isPolling() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override { callback(); }

    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadPoller)
};
