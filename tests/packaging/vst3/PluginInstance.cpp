/*
 * Takes a VST3 plug-in through its life as a host would: create, initialise, connect, process,
 * exchange state and shut down. The constructor builds the component and its controller, and the
 * destructor undoes this in reverse. startProcessing must succeed before blocks are processed;
 * processSignal cuts a long signal into blocks and hands each to processBlock. State travels as
 * plain bytes through a MemoryStream.
 */
#include "PluginInstance.h"

#include <algorithm>

#include "MemoryStream.h"

using namespace Steinberg;

namespace
{
    template <typename Interface>
    IPtr<Interface> queryFrom (FUnknown* object)
    {
        Interface* result = nullptr;

        if (object == nullptr || object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != kResultOk)
            return nullptr;

        // queryInterface has already added a reference, so owned() adopts it without adding
        // another.
        return owned (result);
    }

    template <typename Interface>
    IPtr<Interface> createFrom (IPluginFactory& factory, const TUID classId)
    {
        Interface* result = nullptr;

        if (factory.createInstance (classId, Interface::iid, reinterpret_cast<void**> (&result)) != kResultOk)
            return nullptr;

        return owned (result);
    }
}

// Stops at the first failing step instead of throwing, so members set by later steps stay null.
// Callers need to check for that before using the instance.
PluginInstance::PluginInstance (IPluginFactory& factory, const TUID componentClassId)
    : handler (owned (new ComponentHandler())),
      host (owned (new HostApplication()))
{
    component = createFrom<Vst::IComponent> (factory, componentClassId);

    if (component == nullptr || component->initialize (host) != kResultOk)
        return;

    processor = queryFrom<Vst::IAudioProcessor> (component);

    // The controller is a separate class whose id the component supplies. A component that names
    // none ends the set-up here.
    TUID controllerClassId {};

    if (component->getControllerClassId (controllerClassId) != kResultOk)
        return;

    controller = createFrom<Vst::IEditController> (factory, controllerClassId);

    if (controller == nullptr || controller->initialize (host) != kResultOk)
    {
        // Dropped so that the destructor does not call terminate() on a controller that failed to
        // initialise.
        controller = nullptr;
        return;
    }

    // Buses flagged default-active are the host's to activate; JUCE's wrapper keeps a bus silent
    // until it is.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        for (int32 bus = 0; bus < component->getBusCount (Vst::kAudio, direction); ++bus)
        {
            Vst::BusInfo info {};

            if (component->getBusInfo (Vst::kAudio, direction, bus, info) == kResultTrue
                && (info.flags & Vst::BusInfo::kDefaultActive) != 0)
                component->activateBus (Vst::kAudio, direction, bus, true);
        }
    }

    controllerUnits = queryFrom<Vst::IUnitInfo> (controller);
    componentConnection = queryFrom<Vst::IConnectionPoint> (component);
    controllerConnection = queryFrom<Vst::IConnectionPoint> (controller);

    // Connected in both directions so that either side can notify the other; this needs both to
    // offer the interface.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    controller->setComponentHandler (handler);
}

PluginInstance::~PluginInstance()
{
    stopProcessing();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    // These are further references to the same two objects, so they are let go before the objects
    // are terminated.
    componentConnection = nullptr;
    controllerConnection = nullptr;
    controllerUnits = nullptr;

    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller = nullptr;
    }

    processor = nullptr;

    if (component != nullptr)
    {
        component->terminate();
        component = nullptr;
    }
}

// Needs a processor, so construction must have got that far. The order matters: VST3 expects
// setupProcessing while the component is inactive, then activation, then setProcessing.
bool PluginInstance::startProcessing (double sampleRate, int32 maximumBlockSize, int32 sampleSize)
{
    Vst::ProcessSetup setup { Vst::kRealtime, sampleSize, maximumBlockSize, sampleRate };

    if (processor->setupProcessing (setup) != kResultTrue)
        return false;

    if (component->setActive (true) != kResultOk)
        return false;

    processor->setProcessing (true);
    processing = true;
    maximumBlock = maximumBlockSize;
    return true;
}

void PluginInstance::stopProcessing()
{
    // Lets the destructor call this without a prior start, when processor may still be null.
    if (! processing)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    processing = false;
}

// Runs one block through the first input and output bus in 32-bit samples. The first input channel
// sets the length, so the others must be at least as long, and the length must not exceed the
// maximum given to startProcessing.
tresult PluginInstance::processBlock (const AudioChannels& input, AudioChannels& output,
                                      Vst::IParameterChanges* changes)
{
    const auto numSamples = input.empty() ? 0 : (int32) input.front().size();

    Vst::SpeakerArrangement outputArrangement = 0;
    processor->getBusArrangement (Vst::kOutput, 0, outputArrangement);
    // The plug-in's arrangement decides the output channels, not the input: 64 mono samples into a
    // stereo output give two channels of 64 zeros for the plug-in to fill.
    output.assign ((size_t) Vst::SpeakerArr::getChannelCount (outputArrangement), std::vector<float> ((size_t) numSamples));

    std::vector<float*> inputPointers, outputPointers;

    // The SDK uses one non-const buffer type for both directions, hence the cast.
    for (auto& channel : input)
        inputPointers.push_back (const_cast<float*> (channel.data()));

    for (auto& channel : output)
        outputPointers.push_back (channel.data());

    // The buses point into the two pointer vectors, which must therefore not grow again before
    // process() returns.
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = (int32) inputPointers.size();
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = (int32) outputPointers.size();
    outputBus.channelBuffers32 = outputPointers.data();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes;

    return processor->process (data);
}

AudioChannels PluginInstance::processSignal (const AudioChannels& input, int blockSize,
                                             Vst::IParameterChanges* firstBlockChanges)
{
    AudioChannels result (input.size());
    const auto length = input.empty() ? 0 : (int) input.front().size();

    // With 1000 samples and a block size of 256 the blocks are 256, 256, 256 and 232 long.
    // blockSize must be positive, or start would never reach the end.
    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = std::min (blockSize, length - start);
        AudioChannels block, processed;

        for (auto& channel : input)
            block.emplace_back (channel.begin() + start, channel.begin() + start + count);

        // Parameter changes go in with the first block only; later blocks get null.
        processBlock (block, processed, start == 0 ? firstBlockChanges : nullptr);

        // Adopts the output channel count, which may differ from the input's: mono in and stereo
        // out grows the result from one channel to two before anything is appended.
        result.resize (processed.size());

        for (size_t c = 0; c < processed.size(); ++c)
            result[c].insert (result[c].end(), processed[c].begin(), processed[c].end());
    }

    return result;
}

std::vector<std::uint8_t> PluginInstance::saveState()
{
    auto stream = owned (new MemoryStream());

    // An empty result stands for failure, but also for a plug-in that wrote nothing.
    if (component->getState (stream) != kResultOk)
        return {};

    return stream->getBytes();
}

tresult PluginInstance::restoreState (const std::vector<std::uint8_t>& bytes)
{
    auto stream = owned (new MemoryStream (bytes));
    const auto result = component->setState (stream);

    // setState has moved the stream position, and the controller must read the same component
    // state from its beginning. Only the component's answer is returned.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (stream);
    return result;
}
