/*
 * Compares each connected control port with the value last applied from it and moves the
 * differences into the parameters in two stages. The audio stage stores the value, calls the
 * engine directly and sets one bit per port in an atomic mask. The later stage, run by the poller
 * or before a save, takes the mask and notifies the remaining listeners. The mask is what links
 * the two stages, so neither waits for the other.
 */
#include "packaging/lv2/Lv2HostValueIntake.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr int listenerPollIntervalMs = 30;

    // Unlike ==, this treats 0.0 and -0.0 as different, so a change between them is applied.
    bool sameBits (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

Lv2HostValueIntake::Lv2HostValueIntake (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState::Listener& engineToCall)
    : engine (engineToCall)
{
    const auto ports = Lv2ControlPortTable::describe (processor);
    size_t index = 0;

    // The index advances only for ranged parameters, so entry n pairs the nth of them with the nth
    // described port.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || index >= ports.size() || index >= maximumPorts)
            continue;

        auto& entry = entries[index];
        entry.parameter = ranged;
        entry.kind = ports[index].kind;
        entry.lastSeen = ports[index].defaultValue;
        ++index;
    }

    numPorts = index;
    // Started last, so that the first poll finds the entries and numPorts complete.
    poller.start (listenerPollIntervalMs);
}

// The poller is the last member and so is destroyed first, before the entries and the mask its
// callback uses.
Lv2HostValueIntake::~Lv2HostValueIntake() = default;

void Lv2HostValueIntake::connect (size_t port, const float* buffer) noexcept
{
    if (port < numPorts)
        entries[port].buffer = buffer;
}

void Lv2HostValueIntake::applyChangedPortValues() noexcept
{
    std::uint64_t applied = 0;

    for (size_t i = 0; i < numPorts; ++i)
    {
        auto& entry = entries[i];

        if (entry.buffer == nullptr)
            continue;

        const auto portValue = *entry.buffer;

        // A non-finite value leaves lastSeen alone, so a port that goes from 0.5 to NaN and back
        // to 0.5 applies nothing.
        if (sameBits (portValue, entry.lastSeen) || ! std::isfinite (portValue))
            continue;

        entry.lastSeen = portValue;
        auto& parameter = *entry.parameter;
        const auto plain = Lv2ControlPortTable::toParameterValue (entry.kind, portValue);
        parameter.setValue (parameter.convertTo0to1 (plain));

        // What the parameter state would pass on: the parameter's value, snapped to its range.
        engine.parameterChanged (parameter.paramID, parameter.convertFrom0to1 (parameter.getValue()));
        // One bit per port: changes at indices 3 and 5 give 8 + 32 = 40. The 64-bit mask is why
        // maximumPorts cannot exceed 64.
        applied |= std::uint64_t { 1 } << i;
    }

    if (applied != 0)
        unannounced.fetch_or (applied, std::memory_order_release);
}

void Lv2HostValueIntake::flushToListeners()
{
    // Taking and clearing the mask in one step keeps a change made during the loop below for the
    // next flush. Several changes of one port between flushes are announced once, with the current
    // value.
    const auto pending = unannounced.exchange (0, std::memory_order_acquire);

    if (pending == 0)
        return;

    passingOnThread = juce::Thread::getCurrentThreadId();

    for (size_t i = 0; i < numPorts; ++i)
        if ((pending & (std::uint64_t { 1 } << i)) != 0)
            entries[i].parameter->sendValueChangedMessageToListeners (entries[i].parameter->getValue());

    passingOnThread = nullptr;
}

bool Lv2HostValueIntake::isPassingOnHostValues() const noexcept
{
    return passingOnThread.load() == juce::Thread::getCurrentThreadId();
}
