#include "editor/PolledParameterAttachment.h"

PolledParameterAttachment::PolledParameterAttachment (juce::RangedAudioParameter& parameterToFollow,
                                                      std::function<void (float)> showValue)
    : parameter (parameterToFollow), show (std::move (showValue))
{
}

void PolledParameterAttachment::sendInitialUpdate()
{
    lastShownValue = parameter.getValue();
    show (parameter.convertFrom0to1 (lastShownValue));
}

void PolledParameterAttachment::refresh()
{
    // Compared with the value last shown, not with the control: a control that the user has just
    // moved and whose value the parameter has not taken yet (an asynchronous slider notification)
    // keeps the user's value.
    const auto value = parameter.getValue();

    if (value == lastShownValue)
        return;

    lastShownValue = value;
    show (parameter.convertFrom0to1 (value));
}

void PolledParameterAttachment::beginGesture() { parameter.beginChangeGesture(); }
void PolledParameterAttachment::endGesture() { parameter.endChangeGesture(); }

void PolledParameterAttachment::setValueAsPartOfGesture (float newRealValue)
{
    writeIfChanged (newRealValue, [this] (float normalised)
                    { parameter.setValueNotifyingHost (normalised); });
}

void PolledParameterAttachment::setValueAsCompleteGesture (float newRealValue)
{
    writeIfChanged (newRealValue, [this] (float normalised)
                    {
        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        endGesture(); });
}

template <typename Write>
void PolledParameterAttachment::writeIfChanged (float newRealValue, Write&& write)
{
    const auto normalised = parameter.convertTo0to1 (newRealValue);

    // Already the parameter's value (a host's change the timer has not shown yet): the control
    // shows it now, so it counts as shown, or a later change back to the old value would be
    // taken for no change and leave the control wrong.
    if (parameter.getValue() == normalised)
    {
        lastShownValue = normalised;
        return;
    }

    write (normalised);

    // The control shows the value the parameter took (snapped to its interval), as JUCE's
    // attachment shows it from its listener, and counts as shown: a later automated change back
    // to the value shown before is then a change for refresh().
    lastShownValue = parameter.getValue();
    show (parameter.convertFrom0to1 (lastShownValue));
}
