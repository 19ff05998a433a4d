#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>

#include "engine/SonavexAudioProcessor.h"
#include "packaging/lv2/Lv2BlockLengths.h"
#include "packaging/lv2/Lv2HostValueIntake.h"
#include "packaging/lv2/Lv2MessageThread.h"
#include "packaging/lv2/Lv2PortLayout.h"

// One instance of Sonavex.lv2: the LV2_Handle the host holds, around one processor.
//
// For the UI (instance-access): the handle the host passes as the instance-access feature's data
// is a Lv2PluginInstance*. getProcessor() is the processor the editor is built on; a parameter's
// port is getControlPortIndex (parameter ID), and Lv2ControlPortTable::toPortValue converts its
// plain value to what the host's port holds (decibels for gains).
class Lv2PluginInstance
{
public:
    Lv2PluginInstance (double sampleRate, const LV2_URID_Map& map, const Lv2BlockLengths& lengths);
    ~Lv2PluginInstance();

    static Lv2PluginInstance* create (double sampleRate, const LV2_Feature* const* features);

    SonavexAudioProcessor& getProcessor() noexcept { return *processor; }

    /** The port of a parameter, or -1 for an ID that has none. */
    int getControlPortIndex (const juce::String& parameterId) const;

    /** True on the thread that passes the host's port values on to the parameters' listeners: a
        UI reporting parameter changes to the host skips these, which came from the host. */
    bool isPassingOnHostValues() const noexcept { return intake->isPassingOnHostValues(); }

    // The LV2 entry points.
    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numSamples) noexcept;
    void deactivate();
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    static const LV2_State_Interface stateInterface;

private:
    void processInPieces (std::uint32_t numSamples) noexcept;
    void destroyOnMessageThread();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Lv2MessageThread messageThread;

    std::unique_ptr<SonavexAudioProcessor> processor;
    std::unique_ptr<Lv2HostValueIntake> intake;
    const double sampleRate;
    const int maximumBlockLength;
    const LV2_URID stateKey, stringType;

    std::array<const float*, Lv2PortLayout::numAudioChannels> inputs {};
    std::array<float*, Lv2PortLayout::numAudioChannels> outputs {};
    float* latencyPort = nullptr;
    juce::MidiBuffer noMidi;
};
