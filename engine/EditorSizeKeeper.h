#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

// The editor's size, which the host stores with the state, and the open editors that show it.
//
// Threads: the editor reports its life and its size on the message thread, and only the message
// thread resizes it. A restore may run on any host thread: it stores the restored size at once
// and leaves the resize of the open editor to the message thread (applyRestoredSize). Until then
// the restored size is the one reported, so an editor being built meanwhile, whose constructor
// sets the size it read before the restore, cannot undo it. The audio thread only asks whether
// an editor is open, which is a counter: the framework's getActiveEditor() takes a lock that the
// message thread holds while it builds an editor.
class EditorSizeKeeper
{
public:
    static constexpr juce::Point<int> defaultSize { 900, 500 };

    /** The stored size: a restored size not yet given to the editor counts (any thread). */
    juce::Point<int> get() const noexcept;

    /** The editor's new size, every time it is laid out (message thread). */
    void set (juce::Point<int> size) noexcept;

    /** A size read from a stored state (any thread); the open editor takes it in applyRestoredSize. */
    void restore (juce::Point<int> size) noexcept;

    /** Gives the open editor a size restored since the last call (message thread). */
    void applyRestoredSize();

    /** The editor's constructor and destructor report here (message thread). */
    void editorOpened (juce::AudioProcessorEditor& editor);
    void editorClosed (juce::AudioProcessorEditor& editor);

    /** Whether an editor is open; real-time safe on any thread. */
    bool isEditorOpen() const noexcept { return numOpenEditors.load() > 0; }

private:
    void resizeNewestEditor (juce::Point<int> size);

    std::atomic<juce::Point<int>> size { defaultSize };
    std::atomic<juce::Point<int>> restoredSize { defaultSize };
    std::atomic<bool> resizePending { false }; // restoredSize waits for the message thread
    std::atomic<int> numOpenEditors { 0 };
    juce::Array<juce::AudioProcessorEditor*> openEditors; // message thread only; the newest last
};
