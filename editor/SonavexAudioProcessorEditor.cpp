#include "editor/SonavexAudioProcessorEditor.h"
#include "engine/ParameterTable.h"

#include <cmath>

namespace
{
    constexpr int tooltipDelayMs = 1000;
    constexpr int analyserPollIntervalMs = 33;
    constexpr int outerMargin = 3;
    constexpr int linkBarHeight = 35;
    constexpr int outputKnobInset = 8;
    constexpr int brandingInset = 5;
}

SonavexAudioProcessorEditor::SonavexAudioProcessorEditor (SonavexAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      ownerProcessor (processorToEdit)
{
    ownerProcessor.editorOpened (*this);
    sharedTooltip->setMillisecondsBeforeTipAppears (tooltipDelayMs);

    addAndMakeVisible (linkBar);

    for (size_t i = 0; i < ownerProcessor.getNumBands(); ++i)
        addAndMakeVisible (bandPanels.add (new BandEditor (i, ownerProcessor)));

    outputGroup.setText (TRANS ("Output"));
    outputGroup.setTextLabelPosition (juce::Justification::centred);
    addAndMakeVisible (outputGroup);

    // JUCE 7's default slider is a horizontal bar with the value box on its left: the output
    // gain is a knob like the band knobs.
    outputGainSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    outputGainSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    addAndMakeVisible (outputGainSlider);
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
        ownerProcessor.getParameterState(), SonavexAudioProcessor::outputParameterID, outputGainSlider));
    outputGainSlider.setTooltip (TRANS ("Overall Gain"));

    const auto storedSize = ownerProcessor.getEditorSize();
    setResizable (true, true);
    setSize (storedSize.x, storedSize.y);
    // Also clamps the current size, so a foreign or hostile stored size opens within the limits
    // (and resized() then stores the clamped size).
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    refreshResponseCurves();

    glContext.attachTo (*getTopLevelComponent());
    ownerProcessor.addChangeListener (this);
    startTimer (analyserPollIntervalMs);
}

SonavexAudioProcessorEditor::~SonavexAudioProcessorEditor()
{
    // An open filter-type menu's callback refers to this editor: close it (its callback then sees
    // "dismissed" and changes nothing) before anything goes.
    juce::PopupMenu::dismissAllActiveMenus();
    ownerProcessor.removeChangeListener (this);
    glContext.detach();
    ownerProcessor.editorClosed (*this);
}

void SonavexAudioProcessorEditor::resized()
{
    ownerProcessor.setEditorSize ({ getWidth(), getHeight() });

    plotArea = getLocalBounds().reduced (outerMargin);
    linkBar.setBounds (plotArea.removeFromBottom (linkBarHeight));

    // The band strip is half of the whole editor's height, not of what is left.
    auto bandStrip = plotArea.removeFromBottom (getHeight() / 2);
    const auto columnWidth = bandStrip.getWidth() / (bandPanels.size() + 1);

    for (auto* panel : bandPanels)
        panel->setBounds (bandStrip.removeFromLeft (columnWidth));

    // What is left is the output column: one column plus the remainder of the division.
    auto outputColumn = bandStrip;
    outputGroup.setBounds (outputColumn.removeFromTop (outputColumn.getHeight() / 2));
    outputGainSlider.setBounds (outputGroup.getBounds().reduced (outputKnobInset));

    plotArea = plotArea.reduced (outerMargin);
    brandingArea = outputColumn.reduced (brandingInset);

    refreshResponseCurves();
}

void SonavexAudioProcessorEditor::refreshResponseCurves()
{
    // 2 x height per doubling over the +24 dB gain (10^1.2) places +-24 dB near the plot's edges.
    const auto pixelsPerDouble = (2.0f * (float) plotArea.getHeight()) / ParameterTable::maximumGain();
    const juce::ScopedLock curves (ownerProcessor.getCurveLock());

    for (int i = 0; i < bandPanels.size(); ++i)
    {
        auto* panel = bandPanels.getUnchecked (i);

        if (auto* band = ownerProcessor.getBand ((size_t) i))
        {
            panel->enableControlsForType ((FilterType) band->type.load());
            panel->responseCurve.clear();
            ownerProcessor.buildMagnitudePath (panel->responseCurve, band->magnitudes,
                                               plotArea.translated (1, 0), pixelsPerDouble);
        }

        panel->showSoloState (ownerProcessor.isBandSoloed (i));
    }

    overallResponse.clear();
    ownerProcessor.buildMagnitudePath (overallResponse, ownerProcessor.getOverallMagnitudes(),
                                       plotArea, pixelsPerDouble);
}

void SonavexAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshResponseCurves();
    repaint();
}

void SonavexAudioProcessorEditor::timerCallback()
{
    // Changes automated on other threads reach the curves at the latest with this refresh.
    ownerProcessor.flushPendingUpdates();

    if (ownerProcessor.checkAnalysersForNewData())
        repaint (plotArea);
}
