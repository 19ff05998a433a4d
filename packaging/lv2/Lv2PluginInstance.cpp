/*
 * Connects the LV2 calls to the processor: create() reads the host's features, connect() stores
 * buffer addresses, and run() applies port values and then processes audio in place in the output
 * buffers. activate() prepares the processor with the rate and block length fixed at construction,
 * and must come before run(). save() and restore() carry the processor's state as one string
 * property under a key mapped at construction. Destruction is handed to the message thread,
 * because timers of the processor and the intake run there.
 */
#include "packaging/lv2/Lv2PluginInstance.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>

#include <cstring>

#include "packaging/lv2/Lv2ControlPortTable.h"
#include "packaging/lv2/Lv2StateString.h"

namespace
{
    // The key and type of JUCE's LV2 wrapper, which earlier sessions hold.
    const char* const stateKeySuffix = ":StateString";

    std::unique_ptr<SonavexAudioProcessor> createProcessor()
    {
        auto created = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
        return std::unique_ptr<SonavexAudioProcessor> (dynamic_cast<SonavexAudioProcessor*> (created.release()));
    }

    const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        // The feature array ends with a null pointer, and a null array counts as empty. Null is
        // returned both for an absent feature and for one without data.
        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return (*f)->data;

        return nullptr;
    }

    LV2_URID mapUri (const LV2_URID_Map& map, const juce::String& uri)
    {
        return map.map (map.handle, uri.toRawUTF8());
    }
}

// The initialisation order follows the header: JUCE and the message thread come up before the
// processor, and the processor before the intake that refers to it. The map is used only during
// construction; the IDs it yields are kept.
Lv2PluginInstance::Lv2PluginInstance (double rate, const LV2_URID_Map& map, const Lv2BlockLengths& lengths)
    : processor (createProcessor()),
      intake (std::make_unique<Lv2HostValueIntake> (*processor, *processor)),
      sampleRate (rate),
      maximumBlockLength (lengths.preparedMaximum()),
      stateKey (mapUri (map, juce::String (SONAVEX_LV2_URI) + stateKeySuffix)),
      stringType (mapUri (map, LV2_ATOM__String))
{
    processor->setPlayConfigDetails ((int) Lv2PortLayout::numAudioChannels, (int) Lv2PortLayout::numAudioChannels,
                                     sampleRate, maximumBlockLength);
}

Lv2PluginInstance::~Lv2PluginInstance()
{
    processor->releaseResources();
    destroyOnMessageThread();
}

void Lv2PluginInstance::destroyOnMessageThread()
{
    // The processor's timers and the intake's run on the message thread, which may be inside one
    // of their callbacks while the host frees the instance on its own thread: stopped and deleted
    // there, they cannot be.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Already on the message thread, or with no message manager at all, no timer callback can be
    // running elsewhere, so deletion happens directly.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        // The intake goes first, since it holds pointers to the processor's parameters and a
        // reference to the processor as its listener.
        intake.reset();
        processor.reset();
        return;
    }

    // This call blocks until the function has run, so passing a pointer to this object is valid
    // although its destructor is in progress.
    messageManager->callFunctionOnMessageThread ([] (void* self) -> void*
                                                 {
                                                     auto& instance = *static_cast<Lv2PluginInstance*> (self);
                                                     instance.intake.reset();
                                                     instance.processor.reset();
                                                     return nullptr; },
                                                 this);

    // When the message could not be posted, they go here.
    intake.reset();
    // After a successful call both pointers are already null and these resets do nothing.
    processor.reset();
}

Lv2PluginInstance* Lv2PluginInstance::create (double sampleRate, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));

    // The URID map is required, since the state key and type are mapped with it. Written as a
    // negated comparison, the rate test also rejects NaN.
    if (map == nullptr || ! (sampleRate > 0.0))
        return nullptr;

    const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));
    return new Lv2PluginInstance (sampleRate, *map, Lv2BlockLengths::read (options, *map));
}

int Lv2PluginInstance::getControlPortIndex (const juce::String& parameterId) const
{
    const auto& parameters = processor->getParameters();

    // Control ports follow the parameter order from port 4 on, so the parameter at index 3 has
    // port 7. Parameters from index 31 on get -1, because port 35 is the latency output.
    for (int i = 0; i < parameters.size() && i < (int) Lv2PortLayout::numControls; ++i)
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]); ranged != nullptr && ranged->paramID == parameterId)
            return (int) Lv2PortLayout::firstControl + i;

    return -1;
}

void Lv2PluginInstance::connect (std::uint32_t port, void* data) noexcept
{
    using namespace Lv2PortLayout;

    // The ranges are tested in ascending order, so each branch needs only its upper bound: 0 and 1
    // are inputs, 2 and 3 outputs, 4 to 34 controls, 35 latency. A higher index is ignored.
    if (port < firstAudioOutput)
        inputs[port - firstAudioInput] = static_cast<const float*> (data);
    else if (port < firstControl)
        outputs[port - firstAudioOutput] = static_cast<float*> (data);
    else if (port < latency)
        intake->connect (port - firstControl, static_cast<const float*> (data));
    else if (port == latency)
        latencyPort = static_cast<float*> (data);
}

void Lv2PluginInstance::activate()
{
    // The details are set before prepareToPlay() so that the processor's own getters already agree
    // with its arguments.
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockLength);
    processor->prepareToPlay (sampleRate, maximumBlockLength);
}

void Lv2PluginInstance::deactivate()
{
    processor->releaseResources();
}

void Lv2PluginInstance::run (std::uint32_t numSamples) noexcept
{
    // Comes before the buffer check below, so port changes take effect even in a call that has no
    // audio connected.
    intake->applyChangedPortValues();

    if (latencyPort != nullptr)
        *latencyPort = 0.0f;

    for (size_t c = 0; c < Lv2PortLayout::numAudioChannels; ++c)
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            return;

    for (size_t c = 0; c < Lv2PortLayout::numAudioChannels; ++c)
        if (inputs[c] != outputs[c])
            std::memmove (outputs[c], inputs[c], sizeof (float) * numSamples);

    processInPieces (numSamples);
}

void Lv2PluginInstance::processInPieces (std::uint32_t numSamples) noexcept
{
    // The processor was prepared for blocks of at most maximumBlockLength; a host may send more.
    for (std::uint32_t start = 0; start < numSamples;)
    {
        // With a maximum of 1024, a call of 2500 samples becomes pieces of 1024, 1024 and 452. The
        // maximum must be above zero, or start would never advance; zero samples process nothing.
        const auto count = std::min<std::uint32_t> (numSamples - start, (std::uint32_t) maximumBlockLength);
        // The buffer refers to the output channels from the start offset on and copies nothing, so
        // the processor writes straight into the host's memory.
        juce::AudioBuffer<float> piece (outputs.data(), (int) Lv2PortLayout::numAudioChannels, (int) start, (int) count);
        processor->processBlock (piece, noMidi);
        start += count;
    }
}

LV2_State_Status Lv2PluginInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    // The parameter state's tree learns of the ports' latest values first.
    intake->flushToListeners();

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto text = Lv2StateString::encode (state);

    // The size includes the terminating null, as an atom string's does.
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2PluginInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = retrieve (handle, stateKey, &size, &type, &flags);

    // No stored property leaves the processor as it is, and so do the other error returns below.
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    // The size from the host bounds the decoding, so the text need not end with a null.
    const auto state = Lv2StateString::decode (static_cast<const char*> (data), size);

    if (! state.has_value() || state->getSize() == 0)
        return LV2_STATE_ERR_UNKNOWN;

    // The processor checks the bytes as a value tree (StateStreamValidator) before JUCE reads them.
    processor->setStateInformation (state->getData(), (int) state->getSize());
    return LV2_STATE_SUCCESS;
}

// The instance argument is the same handle the descriptor's functions receive. The flags and
// features that the host passes are not used.
const LV2_State_Interface Lv2PluginInstance::stateInterface {
    [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*)
    {
        return static_cast<Lv2PluginInstance*> (instance)->save (store, handle);
    },
    [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*)
    {
        return static_cast<Lv2PluginInstance*> (instance)->restore (retrieve, handle);
    }
};
