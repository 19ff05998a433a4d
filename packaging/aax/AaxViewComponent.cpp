/*
 * Wraps the processor's editor and copies its size outwards: an editor resize reaches
 * childBoundsChanged, then followEditorSize, then the callback.
 */
#include "packaging/aax/AaxViewComponent.h"

AaxViewComponent::AaxViewComponent (juce::AudioProcessor& processorToShow, SizeCallback onSizeChanged)
    : processor (processorToShow), sizeChanged (std::move (onSizeChanged))
{
    setOpaque (true);
    editor.reset (processor.createEditorIfNeeded());

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
        followEditorSize();
    }
}

AaxViewComponent::~AaxViewComponent()
{
    if (editor != nullptr)
    {
        // The processor has to forget its active editor while that object still exists, or it
        // would keep a dangling pointer.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

void AaxViewComponent::childBoundsChanged (juce::Component* child)
{
    if (child == editor.get())
        followEditorSize();
}

void AaxViewComponent::followEditorSize()
{
    const auto width = editor->getWidth();
    const auto height = editor->getHeight();

    // Mere moves of the editor also arrive here and stop, so the callback hears about real size
    // changes only.
    if (width == getWidth() && height == getHeight())
        return;

    setSize (width, height);

    if (sizeChanged != nullptr)
        sizeChanged (width, height);
}
