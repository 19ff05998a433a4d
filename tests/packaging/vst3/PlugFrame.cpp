/*
 * Acts as the run loop for a plug-in view. Registration fills the handler and timer lists, and
 * runUntil alternates between testing its condition and calling serviceOnce, which polls the
 * descriptors and then fires due timers. Callbacks run on the thread that calls runUntil.
 */
#include "PlugFrame.h"

#include <algorithm>
#include <poll.h>

using namespace Steinberg;

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    // Counted before validation, so refused requests count too.
    ++numResizeRequests;

    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    return view->onSize (newSize);
}

tresult PLUGIN_API PlugFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // The list holds its own reference until the handler is unregistered.
    handler->addRef();
    eventHandlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Removes each entry of the handler, as it may be registered for several descriptors. erase()
    // returns the next entry, so only the other branch advances.
    for (auto it = eventHandlers.begin(); it != eventHandlers.end();)
    {
        if (it->handler == handler)
        {
            it->handler->release();
            it = eventHandlers.erase (it);
        }
        else
        {
            ++it;
        }
    }

    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;

    handler->addRef();
    // An interval of 0 would be due on every pass and keep poll from ever waiting.
    const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (1, milliseconds));
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    for (auto it = timers.begin(); it != timers.end();)
    {
        if (it->handler == handler)
        {
            it->handler->release();
            it = timers.erase (it);
        }
        else
        {
            ++it;
        }
    }

    return kResultTrue;
}

void PlugFrame::serviceOnce (std::chrono::milliseconds maximumWait)
{
    const auto now = std::chrono::steady_clock::now();
    auto wait = maximumWait;

    // Shortens the wait to the nearest due time. Overdue timers give 0, because poll treats a
    // negative timeout as endless.
    for (const auto& timer : timers)
        wait = std::min (wait, std::chrono::duration_cast<std::chrono::milliseconds> (std::max (timer.due - now, std::chrono::steady_clock::duration::zero())));

    std::vector<pollfd> fds;

    for (const auto& entry : eventHandlers)
        fds.push_back ({ entry.fd, POLLIN, 0 });

    ::poll (fds.data(), (nfds_t) fds.size(), (int) wait.count());

    // Handlers may unregister themselves (or others) while being called: work on copies.
    const auto handlers = eventHandlers;

    // Entry i of both lists belongs together, as fds was built from the same order. poll reports
    // POLLHUP and POLLERR even though only POLLIN was requested.
    for (size_t i = 0; i < fds.size() && i < handlers.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            handlers[i].handler->onFDIsSet (handlers[i].fd);

    const auto afterPoll = std::chrono::steady_clock::now();
    // Collected first, since onTimer may change the timer list and invalidate the iteration.
    std::vector<Linux::ITimerHandler*> dueTimers;

    for (auto& timer : timers)
    {
        if (timer.due <= afterPoll)
        {
            // Counted from now, so missed ticks are dropped: a 10 ms timer serviced 35 ms late
            // fires once, then again 10 ms later.
            timer.due = afterPoll + timer.interval;
            dueTimers.push_back (timer.handler);
        }
    }

    // Looks the handler up again because an earlier callback may have unregistered it.
    for (auto* handler : dueTimers)
        if (std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }))
            handler->onTimer();
}

bool PlugFrame::runUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        const auto now = std::chrono::steady_clock::now();

        if (now >= deadline)
            return condition();

        // Waits at most 10 ms, so a condition changed elsewhere is noticed without any descriptor
        // or timer activity.
        serviceOnce (std::min (std::chrono::milliseconds (10),
                               std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now)));
    }

    return true;
}
