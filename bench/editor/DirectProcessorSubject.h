#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

#include "EditorCycleSubject.h"
#include "engine/SonavexAudioProcessor.h"

// The processor linked into the program and called as JUCE's plug-in wrappers call it: a block's
// automation is set on the audio thread inside the host call (VST3 delivers it inside process),
// then processBlock runs under the callback lock; the editor is the processor's own, on the
// desktop; states are saved and restored on the host thread that asks.
class DirectProcessorSubject : public EditorCycleSubject
{
public:
    DirectProcessorSubject();

    void automate (long block) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    bool openEditor() override;
    void closeEditor() override;
    void saveAndRestore() override;

private:
    SonavexAudioProcessor processor;
    std::array<juce::AudioProcessorParameter*, numParameters> parameters {};
    Changes pending {};
    int numPending = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MidiBuffer noMidi;
};
