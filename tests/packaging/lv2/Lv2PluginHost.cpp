/*
 * Loads one LV2 plug-in from a bundle through lilv, runs stereo audio through it and saves or
 * restores its state as text. The constructor finds the plug-in, builds the option and feature
 * arrays, connects each audio and control port to memory held by this object, then activates the
 * instance. Control values live in one array indexed by port number, which the plug-in reads and
 * writes directly while it runs. The state functions reach that same array through two callbacks
 * that look ports up by symbol.
 */
#include "Lv2PluginHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Failures are reported through the error string, not by throwing. A missing plug-in or a failed
// instantiation returns early, before any port is connected, while a port problem only sets the
// message and construction carries on to activation.
Lv2PluginHost::Lv2PluginHost (const std::string& bundleDirectory, const std::string& pluginUri,
                              double sampleRate, int maximumBlockSize, BlockLengthOption blockLengthOption)
    : maximumBlock (maximumBlockSize),
      maximumBlockLength32 (maximumBlockSize), nominalBlockLength32 (maximumBlockSize),
      maximumBlockLength64 (maximumBlockSize), nominalBlockLength64 (maximumBlockSize),
      sampleRateOption ((float) sampleRate)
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

    // These keys come from the same map that is handed to the plug-in as a feature, so both sides
    // agree on the numbers.
    const auto maximumKey = urids.map (LV2_BUF_SIZE__maxBlockLength), nominalKey = urids.map (LV2_BUF_SIZE__nominalBlockLength);
    const auto intType = urids.map (LV2_ATOM__Int), longType = urids.map (LV2_ATOM__Long);

    // Each case decides how the block length is presented: the size field gives the bytes stored
    // and the type field what they claim to be. With int64AsInt the two disagree on purpose, 8
    // bytes labelled as a 4-byte atom:Int. With none, the plug-in gets only the sample rate.
    switch (blockLengthOption)
    {
        case BlockLengthOption::int32:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maximumKey, sizeof (std::int32_t), intType, &maximumBlockLength32 });
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, nominalKey, sizeof (std::int32_t), intType, &nominalBlockLength32 });
            break;
        case BlockLengthOption::int64AsInt: // as Audacity 3.2 sends them: a size_t, typed atom:Int
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maximumKey, sizeof (std::int64_t), intType, &maximumBlockLength64 });
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, nominalKey, sizeof (std::int64_t), intType, &nominalBlockLength64 });
            break;
        case BlockLengthOption::int64AsLong:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maximumKey, sizeof (std::int64_t), longType, &maximumBlockLength64 });
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, nominalKey, sizeof (std::int64_t), longType, &nominalBlockLength64 });
            break;
        case BlockLengthOption::none:
            break;
    }

    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRateOption });
    // The zeroed entry ends the array, as the options feature carries no count.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapFeature = { LV2_URID__map, urids.getMapFeatureData() };
    unmapFeature = { LV2_URID__unmap, urids.getUnmapFeatureData() };
    // The pointer is taken only after the last push_back, since growing the vector could move its
    // storage.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, featureList.data());

    if (instance == nullptr)
    {
        error = "instantiation failed";
        return;
    }

    // Every port connected: audio in index order, control ports to values at their defaults.
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Ports without a declared default stay NaN here, which the loop below turns into 0.
    std::vector<float> defaults (numPorts, NAN);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    // Sized once before the loop because the plug-in keeps pointers to the elements; resizing
    // later would leave them dangling.
    controlValues.assign (numPorts, 0.0f);
    isInputControl.assign (numPorts, false);

    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        // Every port adds a symbol, whatever its type, so a position in symbols is also the port
        // index.
        symbols.emplace_back (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            // A moved vector keeps its data, so the buffers stay where they were connected.
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) maximumBlock);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            isInputControl[i] = isInput;
            controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controlValues[i]);
        }
        else
        {
            error = "port " + symbols.back() + " is neither audio nor control";
        }
    }

    for (auto* node : { audioClass, controlClass, inputClass })
        lilv_node_free (node);

    // This replaces any port message set in the loop, so the last problem found is the one
    // reported.
    if (audioIn.size() != 2 || audioOut.size() != 2)
        error = "not stereo";

    lilv_instance_activate (instance);
}

Lv2PluginHost::~Lv2PluginHost()
{
    // The instance goes before the world, which owns the plug-in data it was created from. It is
    // null when instantiation failed.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    lilv_world_free (world);
}

int Lv2PluginHost::findPort (const std::string& symbol) const
{
    const auto found = std::find (symbols.begin(), symbols.end(), symbol);
    return found == symbols.end() ? -1 : (int) (found - symbols.begin());
}

// Returns false for an unknown symbol and for anything but an input control, so outputs written by
// the plug-in can't be overwritten from here. The value is stored without clamping and takes
// effect at the next run.
bool Lv2PluginHost::setPort (const std::string& symbol, float value)
{
    const auto index = findPort (symbol);

    if (index < 0 || ! isInputControl[(size_t) index])
        return false;

    controlValues[(size_t) index] = value;
    return true;
}

// Also reads output controls. An unknown symbol gives NaN, while an audio port gives the unused 0
// in its slot.
float Lv2PluginHost::getPort (const std::string& symbol) const
{
    const auto index = findPort (symbol);
    return index < 0 ? NAN : controlValues[(size_t) index];
}

// Processes at most maximumBlock samples, the size of the connected buffers: 700 samples with a
// maximum of 512 yield 512. The length comes from the first channel, so a second one must be at
// least as long.
AudioChannels Lv2PluginHost::run (const AudioChannels& input)
{
    const auto numSamples = (int) std::min<size_t> (input.empty() ? 0 : input.front().size(), (size_t) maximumBlock);

    for (size_t c = 0; c < 2; ++c)
    {
        // Mono input feeds both sides: with one channel, c = 1 is reduced to index 0.
        const auto& source = input[std::min (c, input.size() - 1)];
        std::copy (source.begin(), source.begin() + numSamples, audioIn[c].begin());
    }

    lilv_instance_run (instance, (uint32_t) numSamples);

    AudioChannels output;

    for (const auto& channel : audioOut)
        output.emplace_back (channel.begin(), channel.begin() + numSamples);

    return output;
}

// Splits a longer signal into consecutive blocks, the last one possibly shorter: 1000 samples at
// blockSize 512 run as 512 and 488. Plug-in state carries over between blocks. blockSize must be
// from 1 to maximumBlock.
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
    // Passed as the callbacks' user data, so they can reach the host and compare types without
    // mapping the URI again.
    struct PortAccess
    {
        Lv2PluginHost& host;
        std::uint32_t floatType;
    };

    const void* getPortValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
    {
        auto& access = *static_cast<PortAccess*> (userData);
        // The returned pointer must outlive this call, hence static storage; the next call on the
        // same thread overwrites it.
        static thread_local float value;
        value = access.host.getPort (symbol);
        *size = sizeof (float);
        *type = access.floatType;
        return &value;
    }

    void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
    {
        auto& access = *static_cast<PortAccess*> (userData);

        // Values of another type or size are skipped, leaving the port as it was.
        if (size == sizeof (float) && type == access.floatType)
        {
            float v;
            std::memcpy (&v, value, sizeof (float));
            access.host.setPort (symbol, v);
        }
    }
}

// Captures the current control values along with whatever the plug-in saves itself, and returns
// them as Turtle text, or an empty string on failure. The text is allocated by lilv, so it is
// copied and released with lilv_free.
std::string Lv2PluginHost::saveState()
{
    PortAccess access { *this, urids.map (LV2_ATOM__Float) };
    auto* state = lilv_state_new_from_instance (plugin, instance, urids.getMapFeatureData(),
                                                nullptr, nullptr, nullptr, nullptr,
                                                getPortValue, &access,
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

// The caller keeps ownership of the state and frees it afterwards.
void Lv2PluginHost::restore (const LilvState* state)
{
    PortAccess access { *this, urids.map (LV2_ATOM__Float) };
    lilv_state_restore (state, instance, setPortValue, &access, 0, getFeatures());
}

// True means the text was parsed into a state and applied; it doesn't tell whether each port or
// property was accepted.
bool Lv2PluginHost::restoreState (const std::string& turtle)
{
    auto* state = lilv_state_new_from_string (world, urids.getMapFeatureData(), turtle.c_str());

    if (state == nullptr)
        return false;

    restore (state);
    lilv_state_free (state);
    return true;
}

bool Lv2PluginHost::restoreStateFile (const std::string& stateFile)
{
    auto* state = lilv_state_new_from_file (world, urids.getMapFeatureData(), nullptr, stateFile.c_str());

    if (state == nullptr)
        return false;

    restore (state);
    lilv_state_free (state);
    return true;
}
