#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

// Tells the host of the parameter changes made in the plug-in's own editor, so that the host's
// controls, automation and session hold the editor's values: each change becomes a write of the
// parameter's control port, in the port's units, and each gesture a touch of the port.
//
// Only changes made on the host's UI thread (the thread that builds the reporter, JUCE's message
// thread while the UI is open) are reported; the check compares thread IDs, without a lock.
// Values that came from the host are not sent back: the host's port changes reach the
// parameters on the audio thread, and their listeners hear of them later on the message thread
// while `comesFromHost` answers true. A change on any other thread (the audio thread) is left
// alone: the write function must not be called there.
class Lv2ParameterReporter : private juce::AudioProcessorParameter::Listener
{
public:
    using WritePort = std::function<void (std::uint32_t port, float value)>;
    using TouchPort = std::function<void (std::uint32_t port, bool grabbed)>;
    using PortOfParameter = std::function<int (const juce::String& parameterId)>;

    /** On the host's UI thread. `touchPort` may be empty (a host without touch). */
    Lv2ParameterReporter (juce::AudioProcessor& processor, const PortOfParameter& portOf,
                          std::function<bool()> comesFromHost, WritePort writePort, TouchPort touchPort);
    ~Lv2ParameterReporter() override;

private:
    struct Route
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::uint32_t port = 0;
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    const Route* routeOf (int parameterIndex) const noexcept;
    bool isOnUiThread() const noexcept;

    const juce::Thread::ThreadID uiThread;
    std::vector<Route> routes; // by the parameter's index; a parameter without a port has none
    std::function<bool()> comesFromHost;
    WritePort writePort;
    TouchPort touchPort;

    JUCE_DECLARE_NON_COPYABLE (Lv2ParameterReporter)
};
