#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cstdint>
#include <vector>

#include "ComponentHandler.h"
#include "HostApplication.h"

using AudioChannels = std::vector<std::vector<float>>;

// One plug-in instance as a host sets it up: the component from the factory, its controller
// from the class ID the component names, both initialised with the host context and connected
// through their connection points, the component handler installed.
class PluginInstance
{
public:
    PluginInstance (Steinberg::IPluginFactory& factory, const Steinberg::TUID componentClassId);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    bool isValid() const noexcept { return component != nullptr && processor != nullptr && controller != nullptr; }

    /** setupProcessing, setActive (true), setProcessing (true); false when any is refused. */
    bool startProcessing (double sampleRate, Steinberg::int32 maximumBlockSize,
                          Steinberg::int32 sampleSize = Steinberg::Vst::kSample32);
    void stopProcessing();

    /** Processes one block in place of the host's buffers: `output` gets as many channels as
        the output bus has. Changes (may be null) apply to this block. */
    Steinberg::tresult processBlock (const AudioChannels& input, AudioChannels& output,
                                     Steinberg::Vst::IParameterChanges* changes = nullptr);

    /** Runs a whole signal through the plug-in in blocks; changes apply to the first block. */
    AudioChannels processSignal (const AudioChannels& input, int blockSize,
                                 Steinberg::Vst::IParameterChanges* firstBlockChanges = nullptr);

    /** The component's state as the host stores it. */
    std::vector<std::uint8_t> saveState();

    /** A host's restore: the component reads the block, then the controller is told of it. */
    Steinberg::tresult restoreState (const std::vector<std::uint8_t>& bytes);

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IUnitInfo> controllerUnits;
    Steinberg::IPtr<ComponentHandler> handler;

private:
    Steinberg::IPtr<HostApplication> host;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    bool processing = false;
    Steinberg::int32 maximumBlock = 0;
};
