#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PolledButtonAttachment.h"
#include "editor/PolledComboBoxAttachment.h"
#include "editor/PolledSliderAttachment.h"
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

    /** Shows the parameters' values in the bound controls where they changed. The editor's timer
        calls it: the controls follow automation within one tick, and nothing of the editor listens
        to a parameter (automation runs on the host's audio thread). */
    void refreshControls();

    /** Moves a control as the user would (with notification), so that its attachment writes
        the parameter and the control limits the value: the plot's drags and type menu. The
        control first takes its parameter's current value, so that a move to the value the
        control showed before an automated change still reaches the parameter. */
    void setFrequency (double hz);
    void setGain (double gain);
    void selectTypeItem (int itemID);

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

    // Declared after the controls they bind, so they are destroyed first. The knobs' attachments
    // are in the order frequency, quality, gain; a parameter the state lacks has none.
    juce::OwnedArray<PolledComboBoxAttachment> typeAttachments;
    juce::OwnedArray<PolledSliderAttachment> knobAttachments;
    juce::OwnedArray<PolledButtonAttachment> buttonAttachments;
    PolledComboBoxAttachment* typeAttachment = nullptr;
    PolledSliderAttachment* frequencyAttachment = nullptr;
    PolledSliderAttachment* gainAttachment = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandEditor)
};
