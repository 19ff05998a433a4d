#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "display/ResponsePlot.h"
#include "editor/BandEditor.h"
#include "editor/PolledSliderAttachment.h"
#include "editor/SocialButtons.h"
#include "engine/SonavexAudioProcessor.h"

// The plug-in's window: the response and spectrum plot, one control panel per band, the output
// knob, the maker's logo and the link bar. It lays them out, mirrors the processor's changes into
// the plot and the panels, and repaints the plot when the analysers have fresh spectra.
//
// Everything runs on the message thread. The editor never writes a Band record: every edit goes
// through a control's parameter attachment, and the processor's change messages tell the editor
// when to pull the new curves. The plot's drags and type menu move the band panels' controls.
class SonavexAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::ChangeListener,
                                    public juce::Timer,
                                    private ResponsePlot::Listener
{
public:
    explicit SonavexAudioProcessorEditor (SonavexAudioProcessor& processorToEdit);
    ~SonavexAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Moves over the editor's own surface are moves off the plot: they end its hover. */
    void mouseMove (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    /** Rebuilds the plot's curves for the current plotArea, and updates the panels' enabled knobs
        and solo buttons. Repaints nothing: the callers do. */
    void refreshResponseCurves();

    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 450;
    static constexpr int maximumWidth = 2990;
    static constexpr int maximumHeight = 1800;

    //==============================================================================================
    // Read access for tests and tools
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<int> getBrandingArea() const noexcept { return brandingArea; }
    int getNumBandPanels() const noexcept { return bandPanels.size(); }
    BandEditor* getBandPanel (int index) const noexcept { return bandPanels[index]; }
    ResponsePlot& getResponsePlot() noexcept { return responsePlot; }
    juce::GroupComponent& getOutputGroup() noexcept { return outputGroup; }
    juce::Slider& getOutputGainSlider() noexcept { return outputGainSlider; }
    SocialButtons& getLinkBar() noexcept { return linkBar; }
    juce::OpenGLContext& getOpenGLContext() noexcept { return glContext; }

private:
    void plotFrequencyDragged (size_t band, float hz) override;
    void plotGainDragged (size_t band, float gain) override;
    void plotFilterTypeChosen (size_t band, int itemID) override;

    SonavexAudioProcessor& ownerProcessor;
    juce::OpenGLContext glContext;
    juce::OwnedArray<BandEditor> bandPanels;
    juce::Rectangle<int> plotArea;
    juce::Rectangle<int> brandingArea;
    ResponsePlot responsePlot;
    juce::GroupComponent outputGroup;
    juce::Slider outputGainSlider;
    SocialButtons linkBar;
    juce::OwnedArray<PolledSliderAttachment> sliderAttachments;
    juce::SharedResourcePointer<juce::TooltipWindow> sharedTooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonavexAudioProcessorEditor)
};
