#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

#include "tools/ParameterCatalogue.h"

// A built Sonavex bundle loaded through JUCE's own plug-in hosting, as a host application
// would load it: juce::VST3PluginFormat or juce::LV2PluginFormat, no code of the plug-in linked.
//
// Parameters are addressed by the plug-in's string IDs. Call everything on the message thread.
// Parameter changes and restored states reach the plug-in with the next processed block
// (applyPendingChanges processes one of silence), which is also when the LV2 host learns the
// values the plug-in reports back.
class HostedPlugin
{
public:
    enum class Format { vst3, lv2 };

    // JUCE 7.0.5 maps a discrete channel set to VST3 speaker bits with a 64-bit shift that
    // overflows past about 37 channels: such a layout is "accepted" and then crashes the
    // wrapper's processing. Nothing above 32 channels is offered to either format.
    static constexpr int maxChannels = 32;
    static constexpr int maxBlockSize = 65536;

    ~HostedPlugin();

    // Loads the bundle (a Sonavex.vst3 or Sonavex.lv2 folder, or a file inside one) and
    // instantiates it with a main input and output of numChannels each, at most maxChannels.
    // On failure returns nullptr and a one-line reason.
    static std::unique_ptr<HostedPlugin> load (Format format, const juce::File& bundle,
                                               double sampleRate, int blockSize, int numChannels,
                                               juce::String& error);

    static juce::String getFormatName (Format format);

    // The bundle folder a path names: the path itself, or the bundle it lies in (its .so, say).
    static juce::File findBundleFolder (Format format, const juce::File& path);

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    Format getFormat() const noexcept { return format; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getBlockSize() const noexcept { return blockSize; }

    // nullptr for an ID the plug-in does not have.
    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;

    // Sets a parameter from a value text (see ParameterValueText for what is accepted). The
    // VST3 value goes through the plug-in's own text conversion; the LV2 host has none of the
    // plug-in's conversions, so the value is handed over in the parameter's real unit.
    juce::Result setParameterFromText (const juce::String& id, const juce::String& text);

    // The parameter's current value in the plug-in's own text form.
    juce::String getParameterText (const juce::String& id) const;

    // The parameter's current real value (Hz, linear gain, type index, ...), as the host shows it.
    float getParameterValue (const juce::String& id) const;

    // The hosted instance's state (format-specific: JUCE's VST3 container or an LV2 state).
    juce::MemoryBlock getState();
    juce::Result setState (const juce::MemoryBlock& state);

    // Processes one block of silence so that parameter changes and restored states take effect.
    void applyPendingChanges();

    // Processes one block in place (buffer with getNumChannels() channels, at most the block size).
    void process (juce::AudioBuffer<float>& buffer);

private:
    HostedPlugin (Format, int blockSize, int numChannels);

    juce::String instantiate (const juce::File& path, double rate);
    juce::String findDescription (const juce::File& bundle, juce::PluginDescription& description);

    juce::Result mapParameters();
    juce::String getHostIdFor (const juce::String& id) const;

    Format format;
    juce::File lv2Folder;                                    // a link to the LV2 bundle, JUCE's LV2 resources
    int cleanupSlot = -1;                                    // lv2Folder's, for InterruptCleanup
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;   // outlives the instance
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double sampleRate = 0.0;   // JUCE's LV2 host leaves the instance's own getSampleRate() at 0
    int blockSize = 0;
    int numChannels = 0;
    std::map<juce::String, juce::AudioProcessorParameter*> parametersById;
    juce::AudioBuffer<float> silence;
    juce::MidiBuffer noMidi;
};
