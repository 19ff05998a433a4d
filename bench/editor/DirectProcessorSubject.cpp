/*
 * Plays the host for one processor, prepared at EditorCycleRun's rate and block size. Each block
 * takes two calls in order: automate stores the changes, then process applies them and renders the
 * audio. The editor opens and closes apart from that.
 */
#include "DirectProcessorSubject.h"

#include "EditorCycleRun.h"

DirectProcessorSubject::DirectProcessorSubject()
{
    for (int i = 0; i < numParameters; ++i)
        parameters[(size_t) i] = processor.getParameterState().getParameter (getParameterID (i));

    processor.setRateAndBufferSizeDetails (EditorCycleRun::sampleRate, EditorCycleRun::blockSize);
    processor.prepareToPlay (EditorCycleRun::sampleRate, EditorCycleRun::blockSize);
}

void DirectProcessorSubject::automate (long block)
{
    numPending = getAutomation (block, pending);
}

void DirectProcessorSubject::process (juce::AudioBuffer<float>& buffer)
{
    // As JUCE's VST3 wrapper: each changed value with host notification, then the block.
    for (int i = 0; i < numPending; ++i)
    {
        auto* parameter = parameters[(size_t) pending[(size_t) i].parameter];

        // An ID the processor lacks gives a null pointer and is skipped; a value already in place
        // is not sent, so its listeners do not run.
        if (parameter != nullptr && parameter->getValue() != pending[(size_t) i].normalised)
            parameter->setValueNotifyingHost (pending[(size_t) i].normalised);
    }

    // Taken only after the loop, so this function does not hold the callback lock while listeners
    // run.
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.processBlock (buffer, noMidi);
}

bool DirectProcessorSubject::openEditor()
{
    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    return true;
}

void DirectProcessorSubject::closeEditor()
{
    // Deleting the editor also takes its window off the desktop.
    editor.reset();
}

void DirectProcessorSubject::saveAndRestore()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
}
