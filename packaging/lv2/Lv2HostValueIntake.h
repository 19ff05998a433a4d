#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <cstdint>

#include "engine/MessageThreadPoller.h"
#include "packaging/lv2/Lv2ControlPortTable.h"

// Brings the values of the host's control ports to the parameters, at the start of every run().
//
// Only a port whose value differs from the last one seen there is applied, so a restored state
// is not overwritten by ports that have not moved since; a value that is not finite is ignored
// (the parameter keeps its value). On the audio thread this takes no lock and allocates nothing:
// the parameter's value is stored (an atomic) and the engine's listener is called directly, as
// the parameter state would call it. The parameter's other listeners (the parameter state's tree,
// an open editor's controls, the UI that reports values to the host) lock and allocate, so they
// hear of the change on the message thread, from a poll, or from flushToListeners() before a save.
class Lv2HostValueIntake
{
public:
    static constexpr size_t maximumPorts = 64;

    Lv2HostValueIntake (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState::Listener& engine);
    ~Lv2HostValueIntake();

    size_t getNumPorts() const noexcept { return numPorts; }

    /** The host's buffer of a port (connect_port): any thread the host connects ports on. */
    void connect (size_t port, const float* buffer) noexcept;

    /** Audio thread: applies every port value that changed since the last call. */
    void applyChangedPortValues() noexcept;

    /** Any non-real-time thread: tells the parameters' other listeners of the values applied. */
    void flushToListeners();

    /** True on the thread that is telling the listeners of host values (a UI must not echo them back). */
    bool isPassingOnHostValues() const noexcept;

private:
    struct Entry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        Lv2ControlPortTable::Kind kind = Lv2ControlPortTable::Kind::output;
        const float* buffer = nullptr;
        float lastSeen = 0.0f; // the host's port value last applied (initially the port's default)
    };

    juce::AudioProcessorValueTreeState::Listener& engine;
    std::array<Entry, maximumPorts> entries;
    size_t numPorts = 0;
    std::atomic<std::uint64_t> unannounced { 0 }; // ports applied whose listeners have not heard yet
    std::atomic<juce::Thread::ThreadID> passingOnThread { nullptr };
    MessageThreadPoller poller { [this]
                                 { flushToListeners(); } };

    JUCE_DECLARE_NON_COPYABLE (Lv2HostValueIntake)
};
