#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

// The state the host keeps in its project: the parameter state's tree in JUCE's binary value-tree
// format, with an "editor" node that records the window's size. Saving writes every parameter's
// current value and the size into a copy of the tree; restoring refuses bytes that are no
// well-formed tree and scrubs what would reach the filters or the window as nonsense: parameter
// values that do not read as finite numbers, sizes that do not read as an int.
//
// Threads: any host thread. write() reads the parameter state through its copyState (under the
// state's lock); read() touches nothing but the bytes it is given.
class StoredState
{
public:
    static void write (juce::AudioProcessorValueTreeState& parameters, juce::Point<int> editorSize,
                       juce::MemoryBlock& destData);

    struct Restored
    {
        juce::ValueTree tree;                       // for the parameter state's replaceState
        std::optional<juce::Point<int>> editorSize; // none when the tree has no "editor" node
    };

    /** Nothing when the bytes are no well-formed value tree. A dimension missing from the
        "editor" node is the default's. */
    static std::optional<Restored> read (const void* data, int sizeInBytes, juce::Point<int> defaultEditorSize);
};
