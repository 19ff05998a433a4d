#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PolledParameterAttachment.h"

// Binds a combo box to a choice parameter as JUCE's ComboBoxParameterAttachment does - item index
// i of n is the normalised value i / (n - 1), so the box must be filled first, and a choice is
// one change gesture - but follows the parameter through the editor's timer (refresh()) rather
// than as its listener (see PolledParameterAttachment).
class PolledComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    PolledComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& boxToControl);
    ~PolledComboBoxAttachment() override;

    /** Shows the parameter's value if it changed (the editor's timer, the plot's type menu). */
    void refresh() { attachment.refresh(); }

private:
    void showValue (float newRealValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledComboBoxAttachment)
};
