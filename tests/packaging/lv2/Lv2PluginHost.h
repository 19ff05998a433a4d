#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UridMap.h"

using AudioChannels = std::vector<std::vector<float>>;

// One instance of an LV2 plug-in, hosted with lilv the way a session host does it: the bundle is
// loaded into a world of its own; urid:map/unmap, options (block lengths, sample rate) and
// bounded block length are offered; parameters are set with patch:Set messages on the control
// atom port, and the patch:Set messages the plug-in writes to its output atom port are collected
// as the values a host would show. The state goes through lilv's Turtle form, as in a session file.
class Lv2PluginHost
{
public:
    Lv2PluginHost (const std::string& bundleDirectory, const std::string& pluginUri,
                   double sampleRate, int maximumBlockSize);
    ~Lv2PluginHost();

    Lv2PluginHost (const Lv2PluginHost&) = delete;
    Lv2PluginHost& operator= (const Lv2PluginHost&) = delete;

    bool isReady() const noexcept { return instance != nullptr; }
    const std::string& getError() const noexcept { return error; }

    LilvWorld* getWorld() const noexcept { return world; }
    const LilvPlugin* getPlugin() const noexcept { return plugin; }

    /** The property URI of one of the plug-in's parameters. */
    std::string propertyUri (const std::string& parameterId) const;

    /** Queues a patch:Set of the parameter to a plain value; it reaches the plug-in with the next block. */
    void setParameter (const std::string& parameterId, float plainValue);

    /** The lv2:enabled port: 0 asks the plug-in to pass its input through. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled ? 1.0f : 0.0f; }

    /** Runs one block (at most the maximum block size) of stereo audio. */
    AudioChannels run (const AudioChannels& input);

    /** Runs a whole signal in blocks of the given size. */
    AudioChannels runSignal (const AudioChannels& input, int blockSize);

    /** Every value the plug-in has announced with patch:Set since the last clear, by parameter ID. */
    const std::map<std::string, float>& getAnnouncedValues() const noexcept { return announced; }
    void clearAnnouncedValues() { announced.clear(); }

    /** The plug-in's state in lilv's Turtle form; restoreState reads that form back. */
    std::string saveState();
    bool restoreState (const std::string& turtle);

private:
    void writeInputEvents();
    void readOutputEvents();
    const LV2_Feature* const* getFeatures() const noexcept { return featureList.data(); }

    UridMap urids;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string error, uri;
    int maximumBlock;
    double rate;

    // Features
    std::int32_t minimumBlockLength = 1, maximumBlockLength = 0, sequenceSize;
    float sampleRateOption;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> featureList;

    // Ports
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::uint64_t> controlIn, controlOut; // atom sequences, 8-byte aligned
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::vector<std::pair<LV2_URID, float>> pendingChanges;
    std::map<std::string, float> announced;
};
