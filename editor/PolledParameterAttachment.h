#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

// The parameter side of an editor control's attachment. It registers nothing with the parameter:
// JUCE's ParameterAttachment is a parameter listener, so automation that a host delivers on its
// audio thread runs it there, where it posts an update to the message queue (the queue's lock,
// and a wake of the message thread). Here the editor's timer calls refresh() on the message
// thread instead; it reads the parameter's value (an atomic) and hands a changed value to the
// control. What the user does is written as JUCE's attachments write it, gestures included, but
// without an undo manager: nothing in the plug-in undoes.
//
// Message thread only.
class PolledParameterAttachment
{
public:
    /** `showValue` receives the parameter's real (denormalised) value whenever it has changed. */
    PolledParameterAttachment (juce::RangedAudioParameter& parameterToFollow,
                               std::function<void (float)> showValue);

    /** Shows the current value, whether or not it changed. */
    void sendInitialUpdate();

    /** Shows the value if it changed since the last time it was shown. */
    void refresh();

    void beginGesture();
    void endGesture();

    /** Sets the parameter inside a gesture that the caller began (a slider's drag). */
    void setValueAsPartOfGesture (float newRealValue);

    /** Sets the parameter as one gesture of its own (a click, a choice). */
    void setValueAsCompleteGesture (float newRealValue);

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    template <typename Write>
    void writeIfChanged (float newRealValue, Write&& write);

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> show;
    float lastShownValue = 0.0f; // normalised

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledParameterAttachment)
};
