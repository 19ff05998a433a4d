#include "Lv2PluginHost.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>

namespace
{
    constexpr size_t controlBufferBytes = 256 * 1024;

    // JUCE names a parameter's property after its ID, URL-escaped and with the escapes made
    // Turtle-safe: "High Mids-gain" becomes "High_20Mids-gain".
    std::string toPropertyName (const std::string& parameterId)
    {
        std::string name;

        for (const auto c : parameterId)
            name += c == ' ' ? std::string ("_20") : std::string (1, c);

        return name;
    }

    std::string toParameterId (std::string name)
    {
        for (size_t at = name.find ("_20"); at != std::string::npos; at = name.find ("_20", at + 1))
            name.replace (at, 3, " ");

        return name;
    }
}

Lv2PluginHost::Lv2PluginHost (const std::string& bundleDirectory, const std::string& pluginUri,
                              double sampleRate, int maximumBlockSize)
    : uri (pluginUri), maximumBlock (maximumBlockSize), rate (sampleRate),
      maximumBlockLength (maximumBlockSize), sequenceSize ((std::int32_t) controlBufferBytes),
      sampleRateOption ((float) sampleRate),
      controlIn (controlBufferBytes / sizeof (std::uint64_t)), controlOut (controlBufferBytes / sizeof (std::uint64_t))
{
    world = lilv_world_new();
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);

    auto* bundle = lilv_new_uri (world, ("file://" + bundleDirectory + (bundleDirectory.back() == '/' ? "" : "/")).c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    auto* pluginNode = lilv_new_uri (world, pluginUri.c_str());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNode);
    lilv_node_free (pluginNode);

    if (plugin == nullptr)
    {
        error = "no plug-in " + pluginUri + " in " + bundleDirectory;
        return;
    }

    const auto intType = urids.map (LV2_ATOM__Int);
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minimumBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maximumBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t), intType, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    mapFeature = { LV2_URID__map, urids.getMapFeatureData() };
    unmapFeature = { LV2_URID__unmap, urids.getUnmapFeatureData() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, featureList.data());

    if (instance == nullptr)
    {
        error = "instantiation failed";
        return;
    }

    audioIn.assign (2, std::vector<float> ((size_t) maximumBlock));
    audioOut.assign (2, std::vector<float> ((size_t) maximumBlock));

    const auto connect = [this] (const char* symbol, void* data)
    {
        auto* symbolNode = lilv_new_string (world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode);
        lilv_node_free (symbolNode);

        if (port == nullptr)
            error = std::string ("no port ") + symbol;
        else
            lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), data);
    };

    connect ("audio_in_1", audioIn[0].data());
    connect ("audio_in_2", audioIn[1].data());
    connect ("audio_out_1", audioOut[0].data());
    connect ("audio_out_2", audioOut[1].data());
    connect ("in", controlIn.data());
    connect ("out", controlOut.data());
    connect ("latency", &latency);
    connect ("freeWheeling", &freeWheeling);
    connect ("enabled", &enabled);

    lilv_instance_activate (instance);
}

Lv2PluginHost::~Lv2PluginHost()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    lilv_world_free (world);
}

std::string Lv2PluginHost::propertyUri (const std::string& parameterId) const
{
    return uri + ":" + toPropertyName (parameterId);
}

void Lv2PluginHost::setParameter (const std::string& parameterId, float plainValue)
{
    pendingChanges.emplace_back (urids.map (propertyUri (parameterId)), plainValue);
}

void Lv2PluginHost::writeInputEvents()
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, urids.getMapFeatureData());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), controlBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (const auto& [property, value] : pendingChanges)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    lv2_atom_forge_pop (&forge, &sequence);
    pendingChanges.clear();

    // The output sequence offers its whole capacity to the plug-in.
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
    output->atom.type = urids.map (LV2_ATOM__Chunk);
    output->atom.size = (uint32_t) (controlBufferBytes - sizeof (LV2_Atom));
}

void Lv2PluginHost::readOutputEvents()
{
    const auto* output = reinterpret_cast<const LV2_Atom_Sequence*> (controlOut.data());

    if (output->atom.type != urids.map (LV2_ATOM__Sequence))
        return;

    const auto objectType = urids.map (LV2_ATOM__Object), setType = urids.map (LV2_PATCH__Set);
    const auto propertyKey = urids.map (LV2_PATCH__property), valueKey = urids.map (LV2_PATCH__value);
    const auto uridType = urids.map (LV2_ATOM__URID), floatType = urids.map (LV2_ATOM__Float);
    const auto prefix = uri + ":";

    LV2_ATOM_SEQUENCE_FOREACH (output, event)
    {
        if (event->body.type != objectType)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != setType)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);

        if (property == nullptr || value == nullptr || property->type != uridType || value->type != floatType)
            continue;

        const std::string propertyName = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

        if (propertyName.rfind (prefix, 0) == 0)
            announced[toParameterId (propertyName.substr (prefix.size()))] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
}

AudioChannels Lv2PluginHost::run (const AudioChannels& input)
{
    const auto numSamples = (int) std::min<size_t> (input.empty() ? 0 : input.front().size(), (size_t) maximumBlock);

    for (size_t c = 0; c < 2; ++c)
    {
        const auto& source = input[std::min (c, input.size() - 1)];
        std::copy (source.begin(), source.begin() + numSamples, audioIn[c].begin());
    }

    writeInputEvents();
    lilv_instance_run (instance, (uint32_t) numSamples);
    readOutputEvents();

    AudioChannels output;

    for (const auto& channel : audioOut)
        output.emplace_back (channel.begin(), channel.begin() + numSamples);

    return output;
}

AudioChannels Lv2PluginHost::runSignal (const AudioChannels& input, int blockSize)
{
    AudioChannels result (2);
    const auto length = (int) input.front().size();

    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = std::min (blockSize, length - start);
        AudioChannels block;

        for (const auto& channel : input)
            block.emplace_back (channel.begin() + start, channel.begin() + start + count);

        const auto processed = run (block);

        for (size_t c = 0; c < 2; ++c)
            result[c].insert (result[c].end(), processed[c].begin(), processed[c].end());
    }

    return result;
}

namespace
{
    struct PortValues
    {
        float* freeWheeling;
        float* enabled;
        std::uint32_t floatType;
    };

    const void* getPortValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
    {
        auto& ports = *static_cast<PortValues*> (userData);
        float* value = std::strcmp (symbol, "enabled") == 0 ? ports.enabled
                     : std::strcmp (symbol, "freeWheeling") == 0 ? ports.freeWheeling : nullptr;
        *size = value != nullptr ? sizeof (float) : 0;
        *type = value != nullptr ? ports.floatType : 0;
        return value;
    }

    void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
    {
        auto& ports = *static_cast<PortValues*> (userData);

        if (size != sizeof (float) || type != ports.floatType)
            return;

        if (std::strcmp (symbol, "enabled") == 0)
            std::memcpy (ports.enabled, value, sizeof (float));
        else if (std::strcmp (symbol, "freeWheeling") == 0)
            std::memcpy (ports.freeWheeling, value, sizeof (float));
    }
}

std::string Lv2PluginHost::saveState()
{
    PortValues ports { &freeWheeling, &enabled, urids.map (LV2_ATOM__Float) };
    auto* state = lilv_state_new_from_instance (plugin, instance, urids.getMapFeatureData(),
                                                nullptr, nullptr, nullptr, nullptr,
                                                getPortValue, &ports,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, getFeatures());

    if (state == nullptr)
        return {};

    auto* text = lilv_state_to_string (world, urids.getMapFeatureData(), urids.getUnmapFeatureData(),
                                       state, "urn:sonavex:test-session", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Lv2PluginHost::restoreState (const std::string& turtle)
{
    auto* state = lilv_state_new_from_string (world, urids.getMapFeatureData(), turtle.c_str());

    if (state == nullptr)
        return false;

    PortValues ports { &freeWheeling, &enabled, urids.map (LV2_ATOM__Float) };
    lilv_state_restore (state, instance, setPortValue, &ports, 0, getFeatures());
    lilv_state_free (state);
    return true;
}
