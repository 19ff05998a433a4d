/*
 * Sets a slider up from its parameter, then passes values between the two, with a flag that stops
 * a shown value from being written back.
 */
#include "editor/PolledSliderAttachment.h"

PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderToControl)
    : slider (sliderToControl),
      attachment (parameter, [this] (float value)
                  { showValue (value); })
{
    // Both text functions capture the parameter, not this object: they stay on the slider after
    // the attachment is gone and need the parameter to be alive.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };
    slider.textFromValueFunction = [&parameter] (double value)
    {
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    const auto& range = parameter.getNormalisableRange();
    // Comes before the initial update, or the slider would limit the first value to its previous
    // range.
    slider.setNormalisableRange ({ (double) range.start, (double) range.end, (double) range.interval,
                                   (double) range.skew, range.symmetricSkew });

    attachment.sendInitialUpdate();
    // Covers a first value equal to the slider's own, for which setValue() notifies nobody.
    slider.valueChanged();
    slider.addListener (this);
}

PolledSliderAttachment::~PolledSliderAttachment()
{
    slider.removeListener (this);
}

void PolledSliderAttachment::showValue (float newRealValue)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    slider.setValue (newRealValue, juce::sendNotificationSync);
}

void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}
