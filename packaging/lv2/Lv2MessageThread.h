#pragma once

#include <memory>

// JUCE's message thread for the instances of the module (on Linux, the plug-in message thread of
// JUCE's own plug-in clients: one for all instances, started with the first and stopped with the
// last). A UI that the host drives from its own loop takes it over through
// juce::HostDrivenEventLoop, which stops and restarts this same thread.
class Lv2MessageThread
{
public:
    Lv2MessageThread();
    ~Lv2MessageThread();

    Lv2MessageThread (const Lv2MessageThread&) = delete;
    Lv2MessageThread& operator= (const Lv2MessageThread&) = delete;

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
