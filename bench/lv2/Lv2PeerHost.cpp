/*
 * Hosts one LV2 plug-in for block-by-block runs: it offers features and options, sorts the ports
 * by kind, connects them to buffers, and carries audio, control values and property messages. A
 * mono plug-in gets one instance per channel, and all instances read the same control values. The
 * constructor goes as far as activation and reports failure through error, after which the object
 * must not be run. For each block the order is set() as needed, prepare(), run(), then
 * getOutput().
 */
#include "Lv2PeerHost.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr std::size_t atomBufferBytes = 64 * 1024;
}

// The plug-in holds raw pointers into these vectors from connect() on, so none may be resized
// while it lives. The handle is not freed here but in ~Lv2PeerHost().
struct Lv2PeerHost::Instance
{
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controlOut;                            // one per port
    std::vector<std::vector<std::uint64_t>> atomBuffers;      // one per port (8-byte aligned), empty for others
};

Lv2PeerHost::Lv2PeerHost (Lv2PeerWorld& w, const LilvPlugin* p, double sampleRate, int maximumBlockSize, int channels)
    : world (w), plugin (p), numChannels (channels), maximumBlock (maximumBlockSize),
      maximumBlockLength (maximumBlockSize), nominalBlockLength (maximumBlockSize),
      sequenceSize ((std::int32_t) atomBufferBytes), sampleRateOption ((float) sampleRate),
      silence ((std::size_t) maximumBlockSize, 0.0f)
{
    auto& urids = world.getUrids();
    const auto intType = urids.map (LV2_ATOM__Int);
    // Each entry points at a member of this object, so the object must stay where it is while the
    // plug-in lives. The entry with key 0 ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minimumBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maximumBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &nominalBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t), intType, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    mapFeature = { LV2_URID__map, urids.getMapFeatureData() };
    unmapFeature = { LV2_URID__unmap, urids.getUnmapFeatureData() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The null pointer ends the list, as LV2 requires. The options feature holds options.data(),
    // so that vector must not grow after this.
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    describePorts();

    if (! error.empty())
        return;

    // A plug-in with one audio input and output runs once per channel; otherwise one instance
    // takes the channels on its first ports.
    const auto isMono = numAudioIn == 1 && numAudioOut == 1;

    // More audio ports than channels are accepted. Spare inputs keep the zeros that connect()
    // gives them, and spare outputs are not read.
    if (! isMono && (numAudioIn < numChannels || numAudioOut < numChannels))
    {
        error = "not a mono or stereo plug-in";
        return;
    }

    for (int i = 0; i < (isMono ? numChannels : 1); ++i)
    {
        auto instance = std::make_unique<Instance>();
        instance->instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

        // Only instances that started are stored. The destructor still runs after this return, so
        // it frees the earlier ones and never meets a null handle.
        if (instance->instance == nullptr)
        {
            error = "instantiation failed";
            return;
        }

        connect (*instance);
        lilv_instance_activate (instance->instance);
        instances.push_back (std::move (instance));
    }
}

Lv2PeerHost::~Lv2PeerHost()
{
    for (auto& instance : instances)
    {
        lilv_instance_deactivate (instance->instance);
        lilv_instance_free (instance->instance);
    }
}

void Lv2PeerHost::describePorts()
{
    auto* lilvWorld = world.get();
    auto* inputClass = lilv_new_uri (lilvWorld, LV2_CORE__InputPort);
    auto* audioClass = lilv_new_uri (lilvWorld, LV2_CORE__AudioPort);
    auto* controlClass = lilv_new_uri (lilvWorld, LV2_CORE__ControlPort);
    auto* atomClass = lilv_new_uri (lilvWorld, LV2_ATOM__AtomPort);
    auto* cvClass = lilv_new_uri (lilvWorld, LV2_CORE__CVPort);
    auto* enabledDesignation = lilv_new_uri (lilvWorld, LV2_CORE_PREFIX "enabled");
    auto* optionalConnection = lilv_new_uri (lilvWorld, LV2_CORE__connectionOptional);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    portKinds.assign (numPorts, PortKind::other);
    // This vector must keep its size from here on, since connect() gives the plug-ins pointers to
    // its elements.
    controlValues.assign (numPorts, 0.0f);

    // NaN marks a port that states no value, which tells it apart from a real 0.
    std::vector<float> defaults (numPorts, NAN), minimums (numPorts, NAN);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), nullptr, defaults.data());

    const auto* enabledPort = lilv_plugin_get_port_by_designation (plugin, inputClass, enabledDesignation);

    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);
        auto& kind = portKinds[i];

        // An unknown port does not end the loop, so the nodes below are still freed. A port that
        // may stay unconnected is no error and keeps PortKind::other.
        if (lilv_port_is_a (plugin, port, audioClass))
            kind = isInput ? PortKind::audioIn : PortKind::audioOut;
        else if (lilv_port_is_a (plugin, port, controlClass))
            kind = isInput ? PortKind::controlIn : PortKind::controlOut;
        else if (lilv_port_is_a (plugin, port, atomClass))
            kind = isInput ? PortKind::atomIn : PortKind::atomOut;
        else if (lilv_port_is_a (plugin, port, cvClass) && isInput)
            kind = PortKind::cv;
        else if (! lilv_port_has_property (plugin, port, optionalConnection))
            error = std::string ("a port of a kind this host does not know: ")
                  + lilv_node_as_string (lilv_port_get_symbol (plugin, port));

        if (kind == PortKind::audioIn)  ++numAudioIn;
        if (kind == PortKind::audioOut) ++numAudioOut;

        // The port designated as enabled starts at 1, so that the plug-in processes. The others
        // take their default, else their minimum, else 0: no default and a minimum of 20 gives 20.
        if (kind == PortKind::controlIn)
            controlValues[i] = port == enabledPort ? 1.0f
                             : ! std::isnan (defaults[i]) ? defaults[i]
                             : ! std::isnan (minimums[i]) ? minimums[i] : 0.0f;

    }

    for (auto* node : { inputClass, audioClass, controlClass, atomClass, cvClass, enabledDesignation, optionalConnection })
        lilv_node_free (node);
}

// Needs the port kinds and counts from describePorts(). Audio, control output and atom buffers
// belong to the instance, while control inputs and the silence buffer are shared by all instances.
void Lv2PeerHost::connect (Instance& instance)
{
    const auto numPorts = portKinds.size();
    instance.controlOut.assign (numPorts, 0.0f);
    instance.atomBuffers.resize (numPorts);

    for (int c = 0; c < numAudioIn; ++c)
        instance.audioIn.emplace_back ((std::size_t) maximumBlock, 0.0f);

    for (int c = 0; c < numAudioOut; ++c)
        instance.audioOut.emplace_back ((std::size_t) maximumBlock, 0.0f);

    int audioInIndex = 0, audioOutIndex = 0;

    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        void* data = nullptr;

        switch (portKinds[i])
        {
            // The index counts audio inputs in port order, not ports: with audio inputs at ports 2
            // and 3, port 3 gets audioIn[1].
            case PortKind::audioIn:    data = instance.audioIn[(std::size_t) audioInIndex++].data(); break;
            case PortKind::audioOut:   data = instance.audioOut[(std::size_t) audioOutIndex++].data(); break;
            case PortKind::controlIn:  data = &controlValues[i]; break;
            case PortKind::controlOut: data = &instance.controlOut[i]; break;
            case PortKind::cv:         data = silence.data(); break;
            case PortKind::atomIn:
            case PortKind::atomOut:
                // 65536 bytes are 8192 words of 8 bytes, which gives the alignment atoms need.
                instance.atomBuffers[i].assign (atomBufferBytes / sizeof (std::uint64_t), 0);
                data = instance.atomBuffers[i].data();
                break;
            // Such a port is connected to null. Only optional ones get this far, as
            // describePorts() sets error for the rest.
            case PortKind::other: break;
        }

        lilv_instance_connect_port (instance.instance, i, data);
    }

    // Nothing is pending during construction, so this leaves empty input sequences and output
    // buffers ready before activation.
    writeEvents (instance);
}

Lv2PeerHost::Parameter Lv2PeerHost::findParameter (const std::string& key)
{
    // A URI holds a colon and an LV2 symbol cannot, so the colon tells them apart. A property is
    // not checked against what the plug-in supports.
    if (key.find (':') != std::string::npos)
        return { -1, world.getUrids().map (key) };

    auto* symbol = lilv_new_string (world.get(), key.c_str());
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
    lilv_node_free (symbol);

    if (port == nullptr)
        return {};

    const auto index = lilv_port_get_index (plugin, port);
    // An output port gives -1 and property 0, for which set() does nothing.
    return { portKinds[index] == PortKind::controlIn ? (int) index : -1, 0 };
}

void Lv2PeerHost::set (Parameter parameter, float value)
{
    // A control value is what the next run() reads, while a property waits for prepare(). Setting
    // one property twice queues both messages in order.
    if (parameter.controlPort >= 0)
        controlValues[(std::size_t) parameter.controlPort] = value;
    else if (parameter.property != 0)
        pendingProperties.emplace_back (parameter.property, value);
}

// Has to run before every block: the plug-in replaces the header of its output buffer with what it
// wrote, and input messages left in place would be delivered again.
void Lv2PeerHost::writeEvents (Instance& instance)
{
    auto& urids = world.getUrids();
    const auto chunkType = urids.map (LV2_ATOM__Chunk);
    bool wroteMessages = false;

    for (std::size_t i = 0; i < portKinds.size(); ++i)
    {
        auto* buffer = instance.atomBuffers[i].data();

        if (portKinds[i] == PortKind::atomOut)
        {
            // The output sequence offers its whole capacity to the plug-in.
            auto* output = reinterpret_cast<LV2_Atom*> (buffer);
            output->type = chunkType;
            // The size excludes the atom header itself: 65536 - 8 = 65528 bytes.
            output->size = (std::uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
            continue;
        }

        if (portKinds[i] != PortKind::atomIn)
            continue;

        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, urids.getMapFeatureData());
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer), atomBufferBytes);

        LV2_Atom_Forge_Frame sequence;
        // Every atom input gets a sequence, even one without events, so the plug-in never reads
        // stale data.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        // The messages go to the first atom input, the plug-in's control port.
        if (! wroteMessages)
        {
            for (const auto& [property, value] : pendingProperties)
            {
                // The time stamp must come before each event's body. Frame 0 makes the change
                // apply from the start of the block.
                lv2_atom_forge_frame_time (&forge, 0);
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, property);
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &object);
            }

            wroteMessages = true;
        }

        lv2_atom_forge_pop (&forge, &sequence);
    }
}

void Lv2PeerHost::prepare (const float* const* input, int numSamples)
{
    // Cut to the buffer size, as in run(): with a maximum of 512, a request for 1000 samples
    // copies and runs 512.
    const auto count = (std::size_t) std::min (numSamples, maximumBlock);

    for (std::size_t i = 0; i < instances.size(); ++i)
    {
        auto& instance = *instances[i];

        if (instances.size() > 1)
            std::memcpy (instance.audioIn[0].data(), input[i], count * sizeof (float));
        else
            for (int c = 0; c < numChannels; ++c)
                std::memcpy (instance.audioIn[(std::size_t) c].data(), input[c], count * sizeof (float));

        writeEvents (instance);
    }

    // Cleared only after the loop, so that both instances of a mono plug-in get the same messages.
    pendingProperties.clear();
}

void Lv2PeerHost::run (int numSamples)
{
    for (auto& instance : instances)
        lilv_instance_run (instance->instance, (std::uint32_t) std::min (numSamples, maximumBlock));
}

// Channel 1 is the first output of the second instance for a mono plug-in, and the second output
// of the only instance otherwise. The next run() overwrites the samples behind the pointer.
const float* Lv2PeerHost::getOutput (int channel) const
{
    return instances.size() > 1 ? instances[(std::size_t) channel]->audioOut[0].data()
                                : instances[0]->audioOut[(std::size_t) channel].data();
}
