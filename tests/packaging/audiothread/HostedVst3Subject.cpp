/*
 * Loads a built VST3 through HostedPlugin and drives it for the editor cycle run. load() hands the
 * object out only when every parameter ID resolved, so automate() uses the cached pointers
 * unchecked. They belong to the plug-in instance, as does the editor, which is declared after the
 * plug-in and therefore destroyed before it.
 */
#include "HostedVst3Subject.h"

#include "EditorCycleRun.h"

std::unique_ptr<HostedVst3Subject> HostedVst3Subject::load (const juce::File& bundle, juce::String& error)
{
    auto plugin = HostedPlugin::load (HostedPlugin::Format::vst3, bundle, EditorCycleRun::sampleRate,
                                      EditorCycleRun::blockSize, EditorCycleRun::numChannels, error);

    if (plugin == nullptr)
        return nullptr;

    std::unique_ptr<HostedVst3Subject> subject (new HostedVst3Subject (std::move (plugin)));

    for (int i = 0; i < numParameters; ++i)
    {
        // The constructor cannot report a failure, so IDs it did not find stay null and are turned
        // into an error here.
        if (subject->parameters[(size_t) i] == nullptr)
        {
            error = "the plug-in has no parameter " + getParameterID (i);
            return nullptr;
        }
    }

    return subject;
}

juce::File HostedVst3Subject::getModuleFile (const juce::File& bundleOrModule)
{
    return bundleOrModule.isDirectory() ? bundleOrModule.getChildFile ("Contents/x86_64-linux/Sonavex.so") : bundleOrModule;
}

HostedVst3Subject::HostedVst3Subject (std::unique_ptr<HostedPlugin> loaded)
    : plugin (std::move (loaded))
{
    for (int i = 0; i < numParameters; ++i)
        parameters[(size_t) i] = plugin->findParameter (getParameterID (i));

    // HostedPlugin prepares for offline rendering; a host's audio thread runs in real time.
    auto& instance = plugin->getInstance();
    // The mode changes between release and prepare, so the plug-in is prepared afresh for real
    // time.
    instance.releaseResources();
    instance.setNonRealtime (false);
    instance.prepareToPlay (EditorCycleRun::sampleRate, EditorCycleRun::blockSize);
}

void HostedVst3Subject::automate (long block)
{
    Changes changes;
    const auto count = getAutomation (block, changes);

    // Only the first count entries are filled; each names its parameter by index, not by position.
    for (int i = 0; i < count; ++i)
        parameters[(size_t) changes[(size_t) i].parameter]->setValue (changes[(size_t) i].normalised);
}

void HostedVst3Subject::process (juce::AudioBuffer<float>& buffer)
{
    plugin->getInstance().processBlock (buffer, noMidi);
}

bool HostedVst3Subject::openEditor()
{
    // createEditorIfNeeded() returns an editor that is already open, so closeEditor() must come
    // before a second call, or reset() would delete the one just returned.
    editor.reset (plugin->getInstance().createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    // On the desktop, as a host shows it: the hosted view attaches to the window's peer.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    // The hosted window takes the size of the plug-in's editor, which exists once it has one.
    return editor->getWidth() >= 800 && editor->getHeight() >= 450;
}

void HostedVst3Subject::closeEditor()
{
    editor.reset();
}

void HostedVst3Subject::saveAndRestore()
{
    juce::MemoryBlock state;
    plugin->getInstance().getStateInformation (state);
    plugin->getInstance().setStateInformation (state.getData(), (int) state.getSize());
}
