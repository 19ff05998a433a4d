/*
 * Translates between a parameter's real value and a box's item index, by way of the normalised
 * value, in both directions. A flag marks the changes that come from the parameter, so that they
 * are not written back to it.
 */
#include "editor/PolledComboBoxAttachment.h"

PolledComboBoxAttachment::PolledComboBoxAttachment (juce::RangedAudioParameter& parameterToControl,
                                                    juce::ComboBox& boxToControl)
    : comboBox (boxToControl),
      parameter (parameterToControl),
      attachment (parameterToControl, [this] (float value)
                  { showValue (value); })
{
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

PolledComboBoxAttachment::~PolledComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void PolledComboBoxAttachment::showValue (float newRealValue)
{
    const auto normalised = parameter.convertTo0to1 (newRealValue);
    // With five items, a normalised 0.5 gives 0.5 * 4 = 2, the third item.
    const auto index = juce::roundToInt (normalised * (float) (comboBox.getNumItems() - 1));

    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void PolledComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto numItems = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    // A single item would mean dividing by zero, so it maps to 0.
    const auto normalised = numItems > 1 ? selected / (float) (numItems - 1) : 0.0f;

    // The attachment takes real values and normalises them again itself.
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}
