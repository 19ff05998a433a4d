#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

#include "display/SpectrumTrace.h"
#include "engine/SonavexAudioProcessor.h"

// The response and spectrum plot: a frequency and gain grid with labels, the input and output
// spectra, every band's response curve with its handle, and the overall response; the mouse edits
// bands on it (hover picks a band, a drag moves it, a double click switches it, a right click
// offers the filter types).
//
// The component is laid out larger than the plot area it is given: the frame straddles the area's
// edges, and the owner places it so that the plot's coordinates are its own (the positions of
// labels and handles are rounded there). Everything but the frame stays inside the area.
//
// Repaints are cheap: the labels are drawn once per size into images, the curves' outlines once
// per change, and the spectra at the pixel columns (SpectrumTrace); a fresh spectrum repaints
// only where it changed what the plot shows. Message thread only.
// The plot writes only the bands' on/off parameters itself: drags and the type menu go to its
// listener (the editor), which moves the band panel's controls.
class ResponsePlot : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void plotFrequencyDragged (size_t band, float hz) = 0;
        virtual void plotGainDragged (size_t band, float gain) = 0;
        /** `itemID` is the chosen filter type plus one, as in the band panel's type box. */
        virtual void plotFilterTypeChosen (size_t band, int itemID) = 0;
    };

    ResponsePlot (SonavexAudioProcessor& processor, Listener& listener);

    /** Places the plot within the component's bounds and rebuilds the curves for it. */
    void setPlotArea (juce::Rectangle<int> area);

    /** Rebuilds the spectra from the analysers and repaints the part of the plot where they
        changed on screen, nothing when they look the same. The editor calls it when an analyser
        has a fresh spectrum. */
    void refreshSpectra();

    /** Rebuilds every band's curve and the overall curve from the processor's response arrays.
        Repaints nothing: the caller does. */
    void refreshResponseCurves();

    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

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

    /** The plot area in the component's coordinates. */
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    /** The band whose handle column the pointer is over (-1: none): the band a drag moves. */
    int getDraggedBand() const noexcept { return draggedBand; }
    /** Whether the pointer is on the handle itself, so that a drag also sets the gain. */
    bool getDragAdjustsGain() const noexcept { return dragAdjustsGain; }
    const juce::PopupMenu& getFilterTypeMenu() const noexcept { return filterTypeMenu; }
    const juce::Path& getBandCurve (size_t band) const { return bandCurves.at (band); }
    const juce::Path& getOverallResponse() const noexcept { return overallResponse; }

private:
    struct GridLabel
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    struct GridLabelImage
    {
        juce::Image image;
        juce::Rectangle<int> area;
    };

    // The layers, back to front; all but the grid layer are clipped to the plot area. `scale` is
    // the number of device pixels per unit.
    void paintGridLayer (juce::Graphics& g, float scale);
    void paintSpectra (juce::Graphics& g, float scale);
    void paintBandCurvesAndHandles (juce::Graphics& g, float scale);

    std::vector<GridLabel> getGridLabels() const;
    void drawGridLabelImages (float scale);
    void strokeCurves (float scale);
    void buildSpectrum (bool input, SpectrumTrace& trace, float scale);

    // A column is hit when the pointer is less than 4 px from the band's frequency line, a handle
    // when it is also less than 4 px from the band's gain; `wholeHertz` truncates the frequency.
    bool isOverBandColumn (const Band& band, juce::Point<float> position, bool wholeHertz = false) const;
    bool isOverBandHandle (const Band& band, juce::Point<float> position) const;
    void showFilterTypeMenu (size_t bandIndex, const Band& band, const juce::MouseEvent& e);

    SonavexAudioProcessor& ownerProcessor;
    Listener& listener;
    juce::Rectangle<int> plotArea;
    std::vector<juce::Path> bandCurves;
    juce::Path overallResponse;

    juce::Path analyserCurve;             // scratch: refilled for each spectrum
    std::array<SpectrumTrace, 2> spectra; // the input's and the output's, as painted
    SpectrumTrace freshSpectrum;          // scratch of refreshSpectra
    float spectraScale = 0.0f;            // what `spectra` were built for; 0: to be built
    float paintScale = 1.0f;              // of the last paint

    // What paint draws unchanged until the size, the look or the curves change: the grid's
    // labels as images (at `gridLabelScale`) and the curves' 1 px outlines (at `outlineScale`).
    std::vector<GridLabelImage> gridLabelImages;
    float gridLabelScale = 0.0f;
    std::vector<juce::Path> bandOutlines;
    juce::Path overallOutline;
    float outlineScale = 0.0f;

    int draggedBand = -1;
    bool dragAdjustsGain = false;
    juce::PopupMenu filterTypeMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResponsePlot)
};
