#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/FilterType.h"
#include "engine/SonavexAudioProcessor.h"

// The control panel of one band: a frame in the band's colour holding the type box, the
// frequency, quality and gain knobs, and the solo ("S") and on/off ("A") buttons. All but the
// solo button are bound to the band's parameters; solo is the processor's soloed band.
//
// Message thread only. The panel never writes the band record: its controls write the
// parameters, and the editor mirrors the processor's state back into it after change messages.
class BandEditor : public juce::Component,
                   public juce::Button::Listener
{
public:
    BandEditor (size_t bandIndexToEdit, SonavexAudioProcessor& processor);
    ~BandEditor() override;

    /** Enables the quality and gain knobs only where the filter type uses them; the frequency
        knob stays enabled. The attachments stay live, so automation still moves the knobs. */
    void enableControlsForType (FilterType type);

    /** Mirrors the processor's solo state without a click notification. */
    void showSoloState (bool isSoloed);

    /** Moves a control as the user would (with notification), so that its attachment writes
        the parameter and the control limits the value: the plot's drags and type menu. */
    void setFrequency (double hz) { frequencyKnob.setValue (hz, juce::sendNotification); }
    void setGain (double gain) { gainKnob.setValue (gain, juce::sendNotification); }
    void selectTypeItem (int itemID) { typeBox.setSelectedId (itemID, juce::sendNotification); }

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    size_t getBandIndex() const noexcept { return bandIndex; }
    juce::GroupComponent& getBandFrame() noexcept { return bandFrame; }
    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    juce::Slider& getFrequencyKnob() noexcept { return frequencyKnob; }
    juce::Slider& getQualityKnob() noexcept { return qualityKnob; }
    juce::Slider& getGainKnob() noexcept { return gainKnob; }
    juce::TextButton& getSoloButton() noexcept { return soloButton; }
    juce::TextButton& getActiveButton() noexcept { return activeButton; }

private:
    const size_t bandIndex;
    SonavexAudioProcessor& ownerProcessor;
    juce::GroupComponent bandFrame;
    juce::ComboBox typeBox;
    juce::Slider frequencyKnob;
    juce::Slider qualityKnob;
    juce::Slider gainKnob;
    juce::TextButton soloButton;
    juce::TextButton activeButton;

    // Declared after the controls they bind, so they are destroyed first.
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandEditor)
};
