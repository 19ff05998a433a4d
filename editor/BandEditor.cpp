#include "editor/BandEditor.h"

namespace
{
    constexpr int sideInset = 10;
    constexpr int topBottomInset = 20;
    constexpr int typeBoxHeight = 20;
    constexpr int frequencyKnobDrop = 10;
    constexpr int buttonRowInset = 5;
    constexpr int buttonSize = 20;

    // JUCE 7's default slider is a horizontal bar with the value box on its left; the panel's
    // controls are knobs dragged either way with the value below.
    void makeKnob (juce::Slider& knob)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    }
}

BandEditor::BandEditor (size_t bandIndexToEdit, SonavexAudioProcessor& processor)
    : bandIndex (bandIndexToEdit),
      ownerProcessor (processor),
      soloButton (TRANS ("S")),
      activeButton (TRANS ("A"))
{
    auto& state = ownerProcessor.getParameterState();
    const auto colour = ownerProcessor.getBandColour (bandIndex);

    bandFrame.setText (ownerProcessor.getBandName (bandIndex));
    bandFrame.setTextLabelPosition (juce::Justification::centred);
    bandFrame.setColour (juce::GroupComponent::textColourId, colour);
    bandFrame.setColour (juce::GroupComponent::outlineColourId, colour);
    addAndMakeVisible (bandFrame);

    // The attachment maps the parameter's index onto the items, so the box is filled first.
    const auto typeID = SonavexAudioProcessor::getTypeParameterID (bandIndex);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (typeID)))
        typeBox.addItemList (choice->choices, 1);

    addAndMakeVisible (typeBox);

    if (auto* type = state.getParameter (typeID))
        typeAttachment = typeAttachments.add (new PolledComboBoxAttachment (*type, typeBox));

    // The attachment sets range, interval and value text; only the knob's travel is skewed, so
    // the middle of the travel sits on a musical value. The parameter's normalisation is untouched.
    const auto addKnob = [&] (juce::Slider& knob, const juce::String& parameterID,
                              double midPoint, const juce::String& tooltip) -> PolledSliderAttachment*
    {
        makeKnob (knob);
        addAndMakeVisible (knob);
        PolledSliderAttachment* attachment = nullptr;

        if (auto* parameter = state.getParameter (parameterID))
            attachment = knobAttachments.add (new PolledSliderAttachment (*parameter, knob));

        knob.setSkewFactorFromMidPoint (midPoint);
        knob.setTooltip (tooltip);
        return attachment;
    };

    frequencyAttachment = addKnob (frequencyKnob, SonavexAudioProcessor::getFrequencyParameterID (bandIndex), 1000.0,
                                   TRANS ("Filter's frequency"));
    addKnob (qualityKnob, SonavexAudioProcessor::getQualityParameterID (bandIndex), 1.0, TRANS ("Filter's steepness (Quality)"));
    gainAttachment = addKnob (gainKnob, SonavexAudioProcessor::getGainParameterID (bandIndex), 1.0, TRANS ("Filter's gain"));

    soloButton.setClickingTogglesState (true);
    soloButton.addListener (this);
    soloButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::yellow);
    addAndMakeVisible (soloButton);
    soloButton.setTooltip (TRANS ("Listen only through this filter (solo)"));

    activeButton.setClickingTogglesState (true);
    activeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);

    if (auto* active = state.getParameter (SonavexAudioProcessor::getActiveParameterID (bandIndex)))
        buttonAttachments.add (new PolledButtonAttachment (*active, activeButton));

    addAndMakeVisible (activeButton);
    activeButton.setTooltip (TRANS ("Activate or deactivate this filter"));
}

BandEditor::~BandEditor()
{
    soloButton.removeListener (this);
}

void BandEditor::refreshControls()
{
    for (auto* attachment : typeAttachments)
        attachment->refresh();

    for (auto* attachment : knobAttachments)
        attachment->refresh();

    for (auto* attachment : buttonAttachments)
        attachment->refresh();
}

void BandEditor::setFrequency (double hz)
{
    if (frequencyAttachment != nullptr)
        frequencyAttachment->refresh();

    frequencyKnob.setValue (hz, juce::sendNotification);
}

void BandEditor::setGain (double gain)
{
    if (gainAttachment != nullptr)
        gainAttachment->refresh();

    gainKnob.setValue (gain, juce::sendNotification);
}

void BandEditor::selectTypeItem (int itemID)
{
    if (typeAttachment != nullptr)
        typeAttachment->refresh();

    typeBox.setSelectedId (itemID, juce::sendNotification);
}

void BandEditor::enableControlsForType (FilterType type)
{
    // A value outside the twelve types leaves every knob enabled.
    const auto* facts = FilterTypes::find (type);

    frequencyKnob.setEnabled (true);
    qualityKnob.setEnabled (facts == nullptr || facts->panelSetsQuality);
    gainKnob.setEnabled (facts == nullptr || facts->panelSetsGain);
}

void BandEditor::showSoloState (bool isSoloed)
{
    soloButton.setToggleState (isSoloed, juce::dontSendNotification);
}

void BandEditor::buttonClicked (juce::Button* button)
{
    // The click has already toggled the state. The processor answers with a change message, on
    // which the editor switches every other panel's solo off: solo is exclusive.
    if (button == &soloButton)
        ownerProcessor.setSoloedBand (soloButton.getToggleState() ? (int) bandIndex : -1);
}

void BandEditor::resized()
{
    bandFrame.setBounds (getLocalBounds());

    auto inner = getLocalBounds().reduced (sideInset, topBottomInset);
    const auto innerWidth = inner.getWidth();
    typeBox.setBounds (inner.removeFromTop (typeBoxHeight));

    const auto frequencyArea = inner.removeFromBottom (inner.getHeight() * 2 / 3);
    frequencyKnob.setBounds (frequencyArea.withTrimmedTop (frequencyKnobDrop));

    auto buttonRow = frequencyArea.reduced (buttonRowInset).withHeight (buttonSize);
    soloButton.setBounds (buttonRow.removeFromLeft (buttonSize));
    activeButton.setBounds (buttonRow.removeFromRight (buttonSize));

    qualityKnob.setBounds (inner.removeFromLeft (innerWidth / 2));
    gainKnob.setBounds (inner);
}
