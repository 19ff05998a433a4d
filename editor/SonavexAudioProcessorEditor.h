#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "editor/SocialButtons.h"
#include "engine/FilterType.h"
#include "engine/SonavexAudioProcessor.h"

// The plug-in's window: the response and spectrum plot, one control panel per band, the output
// knob, the maker's logo and the link bar.
//
// The class is implemented in two files: editor/SonavexAudioProcessorEditor.cpp holds the window
// (construction, layout, curves, change messages, the analyser timer) and display/ResponsePlot.cpp
// the plot (painting, the mouse handlers, the filter-type menu and the plot's axis mappings).
//
// Everything runs on the message thread. The editor never writes a Band record: every edit goes
// through a control's parameter attachment, and the processor's change messages tell the editor
// when to pull the new curves.
class SonavexAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::ChangeListener,
                                    public juce::Timer
{
public:
    // The control panel of one band: a frame in the band's colour holding the type box, the
    // frequency, quality and gain knobs, and the solo ("S") and on/off ("A") buttons. All but
    // the solo button are bound to the band's parameters; solo is the processor's soloed band.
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

        void buttonClicked (juce::Button* button) override;
        void resized() override;

        // The controls are reached directly: the editor builds responseCurve and its plot moves
        // typeBox, frequencyKnob and gainKnob; tests read and click the rest.
        juce::Path responseCurve;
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

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandEditor)
    };

    explicit SonavexAudioProcessorEditor (SonavexAudioProcessor& processorToEdit);
    ~SonavexAudioProcessorEditor() override;

    //==============================================================================================
    // The plot (display/ResponsePlot.cpp)
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Horizontal position of a frequency as a fraction of the plot width: 0 at 20 Hz, 1 at
        20480 Hz (ten octaves). */
    static float frequencyToX (float hz);
    /** Inverse of frequencyToX: 20 * 2^(fraction * 10) Hz. */
    static float xToFrequency (float fraction);
    /** Vertical position of a linear gain between `top` (+24 dB) and `bottom` (-24 dB); gains
        below -24 dB, zero and negative ones sit on `bottom`. */
    static float gainToY (float gain, float top, float bottom);
    /** Inverse of gainToY; 0 at and below the -24 dB line. */
    static float yToGain (float y, float top, float bottom);

    //==============================================================================================
    // The window (editor/SonavexAudioProcessorEditor.cpp)
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    /** Rebuilds every band's curve and the overall curve for the current plotArea, and updates
        the panels' enabled knobs and solo buttons. Repaints nothing: the callers do. */
    void refreshResponseCurves();

    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 450;
    static constexpr int maximumWidth = 2990;
    static constexpr int maximumHeight = 1800;

    //==============================================================================================
    // Read access for tests and tools
    juce::Rectangle<int> getPlotArea() const noexcept           { return plotArea; }
    juce::Rectangle<int> getBrandingArea() const noexcept       { return brandingArea; }
    int getNumBandPanels() const noexcept                       { return bandPanels.size(); }
    BandEditor* getBandPanel (int index) const noexcept         { return bandPanels[index]; }
    const juce::Path& getOverallResponse() const noexcept       { return overallResponse; }
    juce::GroupComponent& getOutputGroup() noexcept             { return outputGroup; }
    juce::Slider& getOutputGainSlider() noexcept                { return outputGainSlider; }
    SocialButtons& getLinkBar() noexcept                        { return linkBar; }
    juce::OpenGLContext& getOpenGLContext() noexcept            { return glContext; }

private:
    friend struct PlotTestAccess;      // tests/display: the plot's interaction state

    // Hit tests shared by the plot's mouse handlers (display/ResponsePlot.cpp). A column is hit
    // when the pointer is less than 4 px from the band's frequency line, a handle when it is also
    // less than 4 px from the band's gain; `wholeHertz` truncates the frequency first.
    bool isOverBandColumn (const Band& band, juce::Point<float> position, bool wholeHertz = false) const;
    bool isOverBandHandle (const Band& band, juce::Point<float> position) const;

    SonavexAudioProcessor& ownerProcessor;
    juce::OpenGLContext glContext;
    juce::OwnedArray<BandEditor> bandPanels;
    juce::Rectangle<int> plotArea;
    juce::Rectangle<int> brandingArea;
    juce::Path overallResponse;
    juce::Path analyserCurve;          // scratch: refilled by paint for each spectrum
    juce::GroupComponent outputGroup;
    juce::Slider outputGainSlider;
    SocialButtons linkBar;
    int draggedBand = -1;              // band whose handle column the pointer is over; -1: none
    bool dragAdjustsGain = false;      // the pointer is on the handle itself: a drag sets the gain
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::SharedResourcePointer<juce::TooltipWindow> sharedTooltip;
    juce::PopupMenu filterTypeMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonavexAudioProcessorEditor)
};
