#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "HostObject.h"

// The frame a Linux host gives a plug-in view: it resizes on request and offers the host's run
// loop (Linux::IRunLoop), so the plug-in's file descriptors and timers are serviced on the host's
// thread. runUntil() is that loop.
//
// The host owns its frames (std::unique_ptr; destroyed after the view that uses it): references
// do not keep a frame alive. JUCE 7.0.5's VST3 wrapper asks the frame for its run loop with
// queryInterface and never releases that reference (getRunLoopFromFrame), so a frame that lived
// by its reference count would never be freed.
class PlugFrame : public HostObject<Steinberg::IPlugFrame, Steinberg::Linux::IRunLoop>
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** Services the registered descriptors and timers until the condition holds or the time is up;
        returns the condition's last answer. */
    bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    int getNumEventHandlers() const noexcept { return (int) eventHandlers.size(); }
    int getNumResizeRequests() const noexcept { return numResizeRequests; }

private:
    struct EventHandler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    void serviceOnce (std::chrono::milliseconds maximumWait);

    std::vector<EventHandler> eventHandlers;
    std::vector<Timer> timers;
    int numResizeRequests = 0;
    std::atomic<Steinberg::uint32> references { 1 };
};
