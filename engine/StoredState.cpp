#include "engine/StoredState.h"

#include "engine/ParameterText.h"
#include "engine/StateStreamValidator.h"

namespace
{
    const juce::Identifier editorNodeType { "editor" };
    const juce::Identifier editorWidthProperty { "size-x" };
    const juce::Identifier editorHeightProperty { "size-y" };

    const juce::Identifier parameterIdProperty { "id" };
    const juce::Identifier parameterValueProperty { "value" };

    // A stored value that reads as NaN would pass through the parameter's range unclamped and
    // reach the filters; without its value the parameter state restores the default instead.
    // The parameter state finds a parameter's node by its "id" alone, whatever the node's type,
    // so every node with an id is checked, not only those of type "PARAM".
    //
    // A value stored as text (what a state converted through XML carries) is read here, as the
    // leading number JUCE would read, by a reader that takes exponents of any length: JUCE's own
    // overflows an int past nine exponent digits.
    void removeUnreadableParameterValues (juce::ValueTree& state)
    {
        for (auto child : state)
        {
            if (! child.hasProperty (parameterIdProperty) || ! child.hasProperty (parameterValueProperty))
                continue;

            const auto& stored = child.getProperty (parameterValueProperty);

            if (stored.isString())
                child.setProperty (parameterValueProperty, (double) ParameterText::textToNumber (stored.toString()), nullptr);

            if (! std::isfinite ((double) child.getProperty (parameterValueProperty)))
                child.removeProperty (parameterValueProperty, nullptr);
        }
    }

    // A saved parameter node holds the value as the parameter state's own flush writes it (the
    // denormalised float, stored as a double). That flush leaves a value out while the parameter
    // is still where a freshly assigned tree found it, so without this a fresh processor's state
    // and the same state saved again after a restore would differ in bytes. The parameter state
    // reads the last node with a parameter's id, so that is the node written; a value that reads
    // as the current one is kept as it is, as the flush does.
    void writeEveryParameterValue (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto* parameter : parameters.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            for (int i = state.getNumChildren(); --i >= 0;)
            {
                auto child = state.getChild (i);

                if (child.getProperty (parameterIdProperty).toString() != ranged->paramID)
                    continue;

                const auto value = parameters.getRawParameterValue (ranged->paramID)->load();
                const auto* stored = child.getPropertyPointer (parameterValueProperty);

                if (stored == nullptr || (float) *stored != value)
                    child.setProperty (parameterValueProperty, value, nullptr);

                break;
            }
        }
    }

    // A stored dimension as an int. A missing one is the default; so is a non-finite one, whose
    // conversion to int would be undefined; a finite one beyond int's range is clamped to it.
    int readEditorDimension (const juce::var& stored, int fallback)
    {
        if (stored.isVoid())
            return fallback;

        if (stored.isInt() || stored.isBool())
            return (int) stored;

        // Doubles, 64-bit integers and texts: through double, whose range check is exact. A text
        // is read by our own reader: JUCE's overflows an int past nine exponent digits.
        const auto value = stored.isString() ? ParameterText::textToDouble (stored.toString()) : (double) stored;

        if (! std::isfinite (value))
            return fallback;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(), value);
    }
}

void StoredState::write (juce::AudioProcessorValueTreeState& parameters, juce::Point<int> editorSize,
                         juce::MemoryBlock& destData)
{
    // copyState flushes pending parameter values into the tree and copies it under the parameter
    // state's lock, so a save on any thread neither races with the parameter state's own flush
    // timer nor misses a change made just before. The editor size goes into the copy.
    auto state = parameters.copyState();
    writeEveryParameterValue (state, parameters);
    auto editorNode = state.getChildWithName (editorNodeType);

    if (! editorNode.isValid())
    {
        editorNode = juce::ValueTree (editorNodeType);
        state.appendChild (editorNode, nullptr);
    }

    editorNode.setProperty (editorWidthProperty, editorSize.x, nullptr);
    editorNode.setProperty (editorHeightProperty, editorSize.y, nullptr);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

std::optional<StoredState::Restored> StoredState::read (const void* data, int sizeInBytes, juce::Point<int> defaultEditorSize)
{
    if (sizeInBytes <= 0 || ! StateStreamValidator::isWellFormedTree (data, (size_t) sizeInBytes))
        return std::nullopt;

    Restored restored { juce::ValueTree::readFromData (data, (size_t) sizeInBytes), std::nullopt };

    if (! restored.tree.isValid())
        return std::nullopt;

    removeUnreadableParameterValues (restored.tree);

    if (const auto editorNode = restored.tree.getChildWithName (editorNodeType); editorNode.isValid())
        restored.editorSize = juce::Point<int> { readEditorDimension (editorNode.getProperty (editorWidthProperty), defaultEditorSize.x),
                                                 readEditorDimension (editorNode.getProperty (editorHeightProperty), defaultEditorSize.y) };

    return restored;
}
