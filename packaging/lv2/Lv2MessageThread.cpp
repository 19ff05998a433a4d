/*
 * Runs JUCE's message dispatch on a thread of the module and lends that role to a host thread on
 * request. Both DispatchThread and HostLoop are held through SharedResourcePointer, so the first
 * user creates the one object and the last destroys it. HostLoop keeps its own reference to the
 * dispatch thread, stops it for as long as the loop lives, and starts it again at the end.
 */
#include "packaging/lv2/Lv2MessageThread.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // juce_events' dispatch of one message on Linux (declared by JUCE's plug-in clients too).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    class DispatchThread : public juce::Thread
    {
    public:
        DispatchThread() : juce::Thread ("Sonavex LV2 message thread") { start(); }

        ~DispatchThread() override
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            stop();
        }

        void start()
        {
            startThread (Priority::high);
            // Returns once run() has claimed the message thread, or after ten seconds. The event
            // resets itself after a wait, so a restart waits for the new run's signal.
            initialised.wait (10000);
        }

        void stop()
        {
            signalThreadShouldExit();
            // -1 waits without limit, so no dispatch is still under way when this returns.
            stopThread (-1);
        }

    private:
        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            initialised.signal();

            while (! threadShouldExit())
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
        }

        juce::WaitableEvent initialised;
    };

    class HostLoop
    {
    public:
        HostLoop()
        {
            // The module's thread must have ended before this one takes the role, otherwise two
            // threads would dispatch.
            thread->stop();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }

        ~HostLoop() { thread->start(); }

        void processPendingEvents()
        {
            // Claimed again on each call, so the role follows the thread that makes the idle call.
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
        }

    private:
        juce::SharedResourcePointer<DispatchThread> thread;
    };
}

struct Lv2MessageThread::Shared
{
    juce::SharedResourcePointer<DispatchThread> thread;
};

struct Lv2MessageThread::HostDrivenLoop::Shared
{
    juce::SharedResourcePointer<HostLoop> loop;
};

Lv2MessageThread::Lv2MessageThread() : shared (std::make_unique<Shared>()) {}
Lv2MessageThread::~Lv2MessageThread() = default;

Lv2MessageThread::HostDrivenLoop::HostDrivenLoop() : shared (std::make_unique<Shared>()) {}
Lv2MessageThread::HostDrivenLoop::~HostDrivenLoop() = default;
void Lv2MessageThread::HostDrivenLoop::processPendingEvents() { shared->loop->processPendingEvents(); }
