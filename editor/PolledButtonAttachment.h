#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PolledParameterAttachment.h"

// Binds a toggling button to a parameter as JUCE's ButtonParameterAttachment does - on at 0.5 and
// above, each click one change gesture - but follows the parameter through the editor's timer
// (refresh()) rather than as its listener (see PolledParameterAttachment).
class PolledButtonAttachment : private juce::Button::Listener
{
public:
    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& buttonToControl);
    ~PolledButtonAttachment() override;

    /** Shows the parameter's value if it changed (the editor's timer). */
    void refresh() { attachment.refresh(); }

private:
    void showValue (float newRealValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledButtonAttachment)
};
