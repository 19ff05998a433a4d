/*
 * Carries values both ways between a button and its parameter, with a flag that keeps a shown
 * value from being written back as a click.
 */
#include "editor/PolledButtonAttachment.h"

PolledButtonAttachment::PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& buttonToControl)
    : button (buttonToControl),
      attachment (parameter, [this] (float value)
                  { showValue (value); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

PolledButtonAttachment::~PolledButtonAttachment()
{
    button.removeListener (this);
}

void PolledButtonAttachment::showValue (float newRealValue)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    // Synchronous, so that the notification reaches buttonClicked() while the flag is still set.
    button.setToggleState (newRealValue >= 0.5f, juce::sendNotificationSync);
}

void PolledButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks)
        return;

    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
