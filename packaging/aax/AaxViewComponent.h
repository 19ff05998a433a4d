#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

// The contents of the AAX view: the processor's editor inside a component of the editor's
// size. When the editor resizes itself, this component follows and tells its owner.
class AaxViewComponent final : public juce::Component
{
public:
    using SizeCallback = std::function<void (int width, int height)>;

    AaxViewComponent (juce::AudioProcessor& processorToShow, SizeCallback onSizeChanged);
    ~AaxViewComponent() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

private:
    void childBoundsChanged (juce::Component* child) override;
    void followEditorSize();

    juce::AudioProcessor& processor;
    SizeCallback sizeChanged;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AaxViewComponent)
};
