#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

#include "packaging/aax/layer/ModuleHost.h"

// What the module keeps between ACFStartup and ACFShutdown: the host's module services, JUCE
// kept initialised for the module's whole use, and the count of live plug-in objects that
// decides whether the host may unload the module.
class AaxModuleState
{
public:
    static void startup (aaxlayer::ModuleHost* host);
    static void shutdown();
    static aaxlayer::ModuleHost* getHost() noexcept;

    static void objectCreated() noexcept;
    static void objectDestroyed() noexcept;
    static int getNumLiveObjects() noexcept;

private:
    static aaxlayer::ModuleHost* host;
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    static std::atomic<int> numLiveObjects;
};
