#pragma once

#include <memory>

// JUCE's message thread for the instances of the module: one for all of them, started with the
// first and stopped with the last, as JUCE's own plug-in clients run it, but without opening the
// X display (JUCE's client thread connects to it at start, to ":0.0" when DISPLAY is unset, and
// Xlib ends the whole host process when that display goes away: a DSP instance needs no display).
//
// A UI that the host drives from its own loop takes the message thread over with a HostDrivenLoop.
class Lv2MessageThread
{
public:
    Lv2MessageThread();
    ~Lv2MessageThread();

    Lv2MessageThread (const Lv2MessageThread&) = delete;
    Lv2MessageThread& operator= (const Lv2MessageThread&) = delete;

    // While one exists (shared by every UI of the module), the thread that created it (the host's
    // UI thread) is JUCE's message thread and the module's own thread pauses; processPendingEvents
    // dispatches what is waiting, from the host's idle callback.
    class HostDrivenLoop
    {
    public:
        HostDrivenLoop();
        ~HostDrivenLoop();

        void processPendingEvents();

        HostDrivenLoop (const HostDrivenLoop&) = delete;
        HostDrivenLoop& operator= (const HostDrivenLoop&) = delete;

    private:
        struct Shared;
        std::unique_ptr<Shared> shared;
    };

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
