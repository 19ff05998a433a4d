#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PolledParameterAttachment.h"

// Binds a slider to a parameter as JUCE's SliderParameterAttachment does - the parameter's range,
// interval and value text, a double click back to the default value, a drag as one change
// gesture - but follows the parameter through the editor's timer (refresh()) rather than as its
// listener (see PolledParameterAttachment).
//
// The slider gets a plain range with the parameter's bounds, interval and skew, so that its owner
// can still skew the slider's travel without changing the parameter's normalisation.
class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderToControl);
    ~PolledSliderAttachment() override;

    /** Shows the parameter's value if it changed (the editor's timer, the plot before a drag). */
    void refresh() { attachment.refresh(); }

private:
    void showValue (float newRealValue);

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledSliderAttachment)
};
