#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Lv2PeerWorld.h"

// Stereo audio through any LV2 plug-in, hosted with lilv the way a session host does it: one
// instance for a stereo plug-in, one per channel for a mono one. Every port is connected: audio
// in order of the port indices, control inputs at their defaults (lv2:enabled on) until set,
// atom inputs with a sequence (empty, or the patch:Set messages queued for the block), atom
// outputs with room, CV ports with silence. Offered: urid map/unmap, options (block lengths,
// sequence size, sample rate) and bounded block length.
//
// A parameter is a control port, by symbol, or a patch property, by URI. Control ports take a
// value at once; property values are written as patch:Set messages with the next block.
class Lv2PeerHost
{
public:
    Lv2PeerHost (Lv2PeerWorld& world, const LilvPlugin* plugin, double sampleRate, int maximumBlockSize,
                 int numChannels);
    ~Lv2PeerHost();

    Lv2PeerHost (const Lv2PeerHost&) = delete;
    Lv2PeerHost& operator= (const Lv2PeerHost&) = delete;

    const std::string& getError() const noexcept { return error; }
    bool isReady() const noexcept { return error.empty(); }
    int getNumInstances() const noexcept { return (int) instances.size(); }

    struct Parameter
    {
        int controlPort = -1;       // index into the control values, or
        std::uint32_t property = 0; // the property's URID
    };

    // A control input port's symbol or a property URI (anything with a ':'); an empty result
    // (controlPort < 0 and property 0) for a symbol the plug-in does not have.
    Parameter findParameter (const std::string& key);
    void set (Parameter, float value);

    // The host's share of a block, before run(): the input copied in, queued messages written.
    void prepare (const float* const* input, int numSamples);
    void run (int numSamples);

    // A channel of the last block's output.
    const float* getOutput (int channel) const;

private:
    struct Instance;

    void describePorts();
    void connect (Instance&);
    void writeEvents (Instance&);

    Lv2PeerWorld& world;
    const LilvPlugin* plugin;
    std::string error;
    int numChannels, maximumBlock;

    // Features
    std::int32_t minimumBlockLength = 1, maximumBlockLength, nominalBlockLength, sequenceSize;
    float sampleRateOption;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    // Ports, by index
    enum class PortKind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, cv, other };
    std::vector<PortKind> portKinds;
    std::vector<float> controlValues;     // one per port; control inputs are shared by the instances
    int numAudioIn = 0, numAudioOut = 0;

    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<std::pair<std::uint32_t, float>> pendingProperties;
    std::vector<float> silence;
};
