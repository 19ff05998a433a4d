/*
 * Keeps the module-wide state in statics: startup stores the host and starts JUCE, shutdown undoes
 * both, and the atomic count of live objects runs independently of the two.
 */
#include "packaging/aax/AaxModuleState.h"

aaxlayer::ModuleHost* AaxModuleState::host = nullptr;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> AaxModuleState::juceInitialiser;
std::atomic<int> AaxModuleState::numLiveObjects { 0 };

void AaxModuleState::startup (aaxlayer::ModuleHost* newHost)
{
    host = newHost;

    // A repeated startup replaces the host pointer but keeps the JUCE initialiser already there.
    if (juceInitialiser == nullptr)
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void AaxModuleState::shutdown()
{
    host = nullptr;
    juceInitialiser.reset();
}

aaxlayer::ModuleHost* AaxModuleState::getHost() noexcept     { return host; }
void AaxModuleState::objectCreated() noexcept                { ++numLiveObjects; }
void AaxModuleState::objectDestroyed() noexcept              { --numLiveObjects; }
int AaxModuleState::getNumLiveObjects() noexcept             { return numLiveObjects.load(); }
