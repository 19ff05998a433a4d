#include "engine/EditorSizeKeeper.h"

juce::Point<int> EditorSizeKeeper::get() const noexcept
{
    // The editor may have stored the size it was built with after the restore.
    if (resizePending.load (std::memory_order_acquire))
        return restoredSize.load();

    return size.load();
}

void EditorSizeKeeper::set (juce::Point<int> newSize) noexcept { size = newSize; }

void EditorSizeKeeper::restore (juce::Point<int> restored) noexcept
{
    restoredSize = restored;
    size = restored;
    resizePending.store (true, std::memory_order_release);
}

void EditorSizeKeeper::applyRestoredSize()
{
    if (! resizePending.load (std::memory_order_acquire))
        return;

    // The stored size becomes the restored one before the flag goes, so a save on another thread
    // never sees the size the editor was built with; after it, the latest restore is the one taken
    // (one that comes later still sets the flag again).
    size = restoredSize.load();
    resizePending.store (false, std::memory_order_release);
    resizeNewestEditor (restoredSize.load());
}

void EditorSizeKeeper::resizeNewestEditor (juce::Point<int> newSize)
{
    // Our own record of the open editor, not the framework's getActiveEditor(): that takes the
    // active-editor lock, which the message thread holds while it builds an editor whose
    // attachments take the parameters' listener locks - the reverse of the order in a parameter
    // callback.
    if (openEditors.isEmpty())
    {
        size = newSize;
        return;
    }

    auto* editor = openEditors.getLast();

    // A restored size may come from a foreign or hostile project: the open editor takes it within
    // its own limits, and that clamped size is the one kept (also when it equals the current size,
    // where setSize does not reach the editor's resized).
    if (auto* limits = editor->getConstrainer())
        newSize = { juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), newSize.x),
                    juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), newSize.y) };

    size = newSize;
    editor->setSize (newSize.x, newSize.y);
}

void EditorSizeKeeper::editorOpened (juce::AudioProcessorEditor& editor)
{
    openEditors.addIfNotAlreadyThere (&editor);
    ++numOpenEditors;
}

void EditorSizeKeeper::editorClosed (juce::AudioProcessorEditor& editor)
{
    openEditors.removeAllInstancesOf (&editor);
    --numOpenEditors;
}
