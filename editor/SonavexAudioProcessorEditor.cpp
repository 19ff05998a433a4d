#include "editor/SonavexAudioProcessorEditor.h"

#include "SonavexBinaryData.h"
#include "editor/FrameCopySampling.h"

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
      ownerProcessor (processorToEdit),
      responsePlot (processorToEdit, *this)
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

    if (auto* output = ownerProcessor.getParameterState().getParameter (SonavexAudioProcessor::outputParameterID))
        sliderAttachments.add (new PolledSliderAttachment (*output, outputGainSlider));

    outputGainSlider.setTooltip (TRANS ("Overall Gain"));

    addAndMakeVisible (responsePlot);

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

    // The plot component spans the editor's top from its origin, so that its coordinates are the
    // editor's: the plot's rounded positions are those of the editor's layout.
    responsePlot.setBounds (getLocalBounds().withBottom (plotArea.getBottom()));
    plotArea = plotArea.reduced (outerMargin);
    responsePlot.setPlotArea (plotArea);
    brandingArea = outputColumn.reduced (brandingInset);

    refreshResponseCurves();
}

void SonavexAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The context paints the editor first whenever it paints into a new frame buffer (a new
    // size starts with a full repaint), so every buffer it copies to the window is set here.
    FrameCopySampling::useNearestTexels (glContext);

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.drawImage (juce::ImageCache::getFromMemory (SonavexImages::logo_emblem_png, SonavexImages::logo_emblem_pngSize),
                 brandingArea.toFloat(), juce::RectanglePlacement::fillDestination);
}

void SonavexAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    responsePlot.mouseMove (e.getEventRelativeTo (&responsePlot));
}

void SonavexAudioProcessorEditor::refreshResponseCurves()
{
    for (int i = 0; i < bandPanels.size(); ++i)
    {
        auto* panel = bandPanels.getUnchecked (i);

        if (const auto* band = ownerProcessor.getBand ((size_t) i))
            panel->enableControlsForType ((FilterType) band->type.load());

        panel->showSoloState (ownerProcessor.isBandSoloed (i));
    }

    responsePlot.refreshResponseCurves();
}

void SonavexAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshResponseCurves();
    repaint();
}

void SonavexAudioProcessorEditor::timerCallback()
{
    // Changes automated on other threads reach the curves and the controls at the latest with
    // this refresh.
    ownerProcessor.flushPendingUpdates();

    for (auto* panel : bandPanels)
        panel->refreshControls();

    for (auto* attachment : sliderAttachments)
        attachment->refresh();

    // The plot repaints where a fresh spectrum changed what it shows, and only there.
    if (ownerProcessor.checkAnalysersForNewData())
        responsePlot.refreshSpectra();
}

//==================================================================================================
// The plot's edits go through the band panels' controls, whose attachments write the parameters.
void SonavexAudioProcessorEditor::plotFrequencyDragged (size_t band, float hz)
{
    if (auto* panel = bandPanels[(int) band])
        panel->setFrequency (hz);
}

void SonavexAudioProcessorEditor::plotGainDragged (size_t band, float gain)
{
    if (auto* panel = bandPanels[(int) band])
        panel->setGain (gain);
}

void SonavexAudioProcessorEditor::plotFilterTypeChosen (size_t band, int itemID)
{
    if (auto* panel = bandPanels[(int) band])
        panel->selectTypeItem (itemID);
}
