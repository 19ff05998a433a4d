#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

#include "EditorCycleSubject.h"
#include "tools/HostedPlugin.h"

// The built VST3 in JUCE's own VST3 hosting, as a host application drives it: automation goes in
// as the hosted parameters' values, which JUCE's host hands to the plug-in inside its next
// process() call; the editor is the hosted plug-in's view in a window on the desktop; states go
// through the hosted instance (JUCE's host takes the message manager's lock for them).
class HostedVst3Subject : public EditorCycleSubject
{
public:
    /** nullptr with the reason in `error` when the bundle does not load. */
    static std::unique_ptr<HostedVst3Subject> load (const juce::File& bundle, juce::String& error);

    /** The module that holds the plug-in's code: the file given, or the Linux one in the bundle. */
    static juce::File getModuleFile (const juce::File& bundleOrModule);

    void automate (long block) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    bool openEditor() override;
    void closeEditor() override;
    void saveAndRestore() override;

    juce::AudioPluginInstance& getInstance() noexcept { return plugin->getInstance(); }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

private:
    explicit HostedVst3Subject (std::unique_ptr<HostedPlugin>);

    std::unique_ptr<HostedPlugin> plugin;
    std::array<juce::AudioProcessorParameter*, numParameters> parameters {};
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MidiBuffer noMidi;
};
