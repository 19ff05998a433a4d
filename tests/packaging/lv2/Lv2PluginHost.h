#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UridMap.h"

using AudioChannels = std::vector<std::vector<float>>;

// One instance of an LV2 plug-in, hosted with lilv the way a session host does it: the bundle is
// loaded into a world of its own; urid:map/unmap and options (block lengths in the encoding asked
// for, sample rate) are offered; every control port is connected to a value of the host's, at its
// default until set; the audio ports are stereo. The state goes through lilv, with the host's
// control port values, as in a session file.
class Lv2PluginHost
{
public:
    // How the host passes bufsz:maxBlockLength and bufsz:nominalBlockLength.
    enum class BlockLengthOption
    {
        int32,
        int64AsInt,
        int64AsLong,
        none
    };

    Lv2PluginHost (const std::string& bundleDirectory, const std::string& pluginUri, double sampleRate,
                   int maximumBlockSize, BlockLengthOption blockLengthOption = BlockLengthOption::int32);
    ~Lv2PluginHost();

    Lv2PluginHost (const Lv2PluginHost&) = delete;
    Lv2PluginHost& operator= (const Lv2PluginHost&) = delete;

    bool isReady() const noexcept { return instance != nullptr && error.empty(); }
    const std::string& getError() const noexcept { return error; }

    LilvWorld* getWorld() const noexcept { return world; }
    const LilvPlugin* getPlugin() const noexcept { return plugin; }
    LilvInstance* getInstance() const noexcept { return instance; }
    UridMap& getUrids() noexcept { return urids; }

    /** Sets an input control port by symbol (the value a host's control holds); false if there is none. */
    bool setPort (const std::string& symbol, float value);
    float getPort (const std::string& symbol) const;

    /** A channel of the input the next lilv_instance_run reads (the maximum block size long). */
    float* getInputBuffer (size_t channel) noexcept { return audioIn[channel].data(); }

    /** Runs one block (at most the maximum block size) of stereo audio. */
    AudioChannels run (const AudioChannels& input);

    /** Runs a whole signal in blocks of the given size (at most the maximum block size). */
    AudioChannels runSignal (const AudioChannels& input, int blockSize);

    /** The plug-in's state in lilv's Turtle form, with the ports' values; restoreState reads it back. */
    std::string saveState();
    bool restoreState (const std::string& turtle);
    /** Restores a state saved with lilv_state_save into a folder (a session's state bundle). */
    bool restoreStateFile (const std::string& stateFile);

    const LV2_Feature* const* getFeatures() const noexcept { return featureList.data(); }

private:
    int findPort (const std::string& symbol) const;
    void restore (const LilvState* state);

    UridMap urids;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string error;
    int maximumBlock;

    // Features
    std::int32_t maximumBlockLength32, nominalBlockLength32;
    std::int64_t maximumBlockLength64, nominalBlockLength64;
    float sampleRateOption;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {};
    std::vector<const LV2_Feature*> featureList;

    // Ports, by index: audio buffers for the audio ports, one value for every control port.
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controlValues;
    std::vector<std::string> symbols;
    std::vector<bool> isInputControl;
};
