#include "display/ResponsePlot.h"

#include "engine/ParameterTable.h"

#include <cmath>

namespace
{
    constexpr float lowestFrequency = 20.0f;
    constexpr float octavesAcross = 10.0f;
    constexpr float gainRangeDb = ParameterTable::gainRangeDb; // the plot spans a band's gain range
    constexpr float handleTolerance = 4.0f;                    // px, for columns and handles

    constexpr float gridFontHeight = 12.0f;
    constexpr float legendFontHeight = 16.0f;
    constexpr float frameCornerSize = 5.0f;
    constexpr float frameThickness = 2.0f;
    constexpr int handleGap = 5; // px between a band's line and its handle's centre
    constexpr float handleDiameter = 6.0f;
    constexpr juce::uint8 dimmedAlpha = 0x4c; // grid lines, inactive curves, unselected handles
    const juce::Colour inputSpectrumColour { 0xffadff2f };
    const juce::Colour outputSpectrumColour { 0xffcd5c5c };

    juce::String frequencyLabel (float hz)
    {
        return hz < 1000.0f ? juce::String (juce::roundToInt (hz)) + " Hz"
                            : juce::String (hz / 1000.0f, 1) + " kHz";
    }
}

ResponsePlot::ResponsePlot (SonavexAudioProcessor& processor, Listener& listenerToTell)
    : ownerProcessor (processor),
      listener (listenerToTell),
      bandCurves (processor.getNumBands()),
      bandOutlines (processor.getNumBands())
{
    setOpaque (true);
}

//==================================================================================================
float ResponsePlot::frequencyToX (float hz)
{
    return std::log (hz / lowestFrequency) / std::log (2.0f) / octavesAcross;
}

float ResponsePlot::xToFrequency (float fraction)
{
    return lowestFrequency * std::pow (2.0f, fraction * octavesAcross);
}

float ResponsePlot::gainToY (float gain, float top, float bottom)
{
    const auto dB = gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), -gainRangeDb) : -gainRangeDb;
    return bottom + (top - bottom) * (dB + gainRangeDb) / (2.0f * gainRangeDb);
}

float ResponsePlot::yToGain (float y, float top, float bottom)
{
    const auto dB = (y - bottom) * (2.0f * gainRangeDb) / (top - bottom) - gainRangeDb;
    return dB > -gainRangeDb ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

//==================================================================================================
void ResponsePlot::setPlotArea (juce::Rectangle<int> area)
{
    plotArea = area;
    gridLayer = {};
    refreshResponseCurves();
}

void ResponsePlot::resized()
{
    gridLayer = {};
}

void ResponsePlot::lookAndFeelChanged()
{
    gridLayer = {};
}

void ResponsePlot::refreshResponseCurves()
{
    // 2 x height per doubling over the +24 dB gain (10^1.2) places +-24 dB near the plot's edges.
    const auto pixelsPerDouble = (2.0f * (float) plotArea.getHeight()) / ParameterTable::maximumGain();
    const juce::ScopedLock curves (ownerProcessor.getCurveLock());

    // Each band's curve lies one pixel right of the overall curve.
    for (size_t i = 0; i < bandCurves.size(); ++i)
    {
        if (const auto* band = ownerProcessor.getBand (i))
        {
            bandCurves[i].clear();
            ownerProcessor.buildMagnitudePath (bandCurves[i], band->magnitudes, plotArea.translated (1, 0), pixelsPerDouble);
        }
    }

    overallResponse.clear();
    ownerProcessor.buildMagnitudePath (overallResponse, ownerProcessor.getOverallMagnitudes(), plotArea, pixelsPerDouble);
    outlineScale = 0.0f;
}

//==================================================================================================
void ResponsePlot::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    paintGridLayer (g, scale);

    // Everything from here on stays inside the plot.
    g.reduceClipRegion (plotArea);
    paintSpectra (g, scale);
    paintBandCurvesAndHandles (g, scale);

    g.setColour (juce::Colours::silver);
    g.fillPath (overallOutline);
}

// The grid layer is drawn once per size, scale and look into an opaque image, at the device's
// resolution, and copied from there on every paint.
void ResponsePlot::paintGridLayer (juce::Graphics& g, float scale)
{
    if (gridLayer.isNull() || scale != gridLayerScale)
    {
        const auto deviceSize = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        gridLayer = juce::Image (juce::Image::RGB, juce::jmax (1, deviceSize.getWidth()), juce::jmax (1, deviceSize.getHeight()),
                                 false, juce::SoftwareImageType());
        gridLayerScale = scale;

        juce::Graphics layer (gridLayer);
        layer.addTransform (juce::AffineTransform::scale (scale));
        drawGrid (layer);
    }

    if (scale == 1.0f)
        g.drawImageAt (gridLayer, 0, 0);
    else
        g.drawImageTransformed (gridLayer, juce::AffineTransform::scale (1.0f / scale));
}

// Background, frame, one line and label per octave, the +-12 dB lines and the gain labels.
void ResponsePlot::drawGrid (juce::Graphics& g) const
{
    const auto left = plotArea.getX();
    const auto top = plotArea.getY();
    const auto width = plotArea.getWidth();
    const auto height = plotArea.getHeight();
    const auto bottom = plotArea.getBottom();
    const auto gridColour = juce::Colours::silver.withAlpha (dimmedAlpha);

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    g.setFont (gridFontHeight);
    g.setColour (juce::Colours::silver);
    g.drawRoundedRectangle (plotArea.toFloat(), frameCornerSize, frameThickness);

    // The right edge (20480 Hz) has neither line nor label.
    for (int i = 0; i < (int) octavesAcross; ++i)
    {
        g.setColour (gridColour);
        const auto gx = (float) left + (float) (width * i) * 0.1f;

        if (i > 0)
            g.drawVerticalLine (juce::roundToInt (gx), (float) top, (float) bottom);

        g.setColour (juce::Colours::silver);
        const auto hz = lowestFrequency * std::pow (2.0f, (float) i * 0.1f * octavesAcross);
        g.drawFittedText (frequencyLabel (hz), juce::roundToInt (gx + 3.0f), bottom - 18, 50, 15,
                          juce::Justification::left, 1, 0.0f);
    }

    // +-12 dB lines; no line at 0 dB.
    g.setColour (gridColour);
    g.drawHorizontalLine (juce::roundToInt (top + 0.25 * height), (float) left, (float) plotArea.getRight());
    g.drawHorizontalLine (juce::roundToInt (top + 0.75 * height), (float) left, (float) plotArea.getRight());

    g.setColour (juce::Colours::silver);
    const auto drawGainLabel = [&] (const juce::String& text, int y)
    {
        g.drawFittedText (text, left + 3, y, 50, 14, juce::Justification::left, 1);
    };
    drawGainLabel (juce::String (24) + " dB", top + 2);
    drawGainLabel (juce::String (12) + " dB", juce::roundToInt (top + 2 + 0.25 * height));
    drawGainLabel (" 0 dB", juce::roundToInt (top + 2 + 0.5 * height));
    drawGainLabel (juce::String (-12) + " dB", juce::roundToInt (top + 2 + 0.75 * height));
}

// Each legend is drawn just before its own spectrum, so the output's lies over the input's curve.
// Each spectrum is drawn at the device's pixel resolution, one bar per pixel column (see
// SpectrumTrace). Each legend is drawn just before its own spectrum, so the output's lies over
// the input's curve.
void ResponsePlot::paintSpectra (juce::Graphics& g, float scale)
{
    const auto drawSpectrum = [&] (bool input, const char* legend, juce::Rectangle<int> legendArea, juce::Colour colour)
    {
        ownerProcessor.buildAnalyserPath (analyserCurve, plotArea, lowestFrequency, input);
        spectrumTrace.build (analyserCurve, plotArea.toFloat(), 1.0f / scale);
        g.setColour (colour);
        g.drawFittedText (legend, legendArea, juce::Justification::topRight, 1);
        spectrumTrace.draw (g);
    };

    g.setFont (legendFontHeight);
    drawSpectrum (true, "Input", plotArea.reduced (8), inputSpectrumColour);
    drawSpectrum (false, "Output", plotArea.reduced (8, 28), outputSpectrumColour);
}

// The curves change only with the processor's change messages: their 1 px outlines are stroked
// once per change (and scale), as Graphics::strokePath would stroke them on every paint.
void ResponsePlot::strokeCurves (float scale)
{
    const juce::PathStrokeType stroke (1.0f);

    for (size_t i = 0; i < bandCurves.size(); ++i)
        stroke.createStrokedPath (bandOutlines[i], bandCurves[i], {}, scale);

    stroke.createStrokedPath (overallOutline, overallResponse, {}, scale);
    outlineScale = scale;
}

void ResponsePlot::paintBandCurvesAndHandles (juce::Graphics& g, float scale)
{
    if (scale != outlineScale)
        strokeCurves (scale);

    const auto top = plotArea.getY();
    const auto bottom = plotArea.getBottom();

    for (size_t i = 0; i < ownerProcessor.getNumBands(); ++i)
    {
        const auto* band = ownerProcessor.getBand (i);

        if (band == nullptr)
            continue;

        if (i < bandCurves.size())
        {
            g.setColour (band->active ? band->colour : band->colour.withAlpha (dimmedAlpha));
            g.fillPath (bandOutlines[i]);
        }

        g.setColour ((int) i == draggedBand ? band->colour : band->colour.withAlpha (dimmedAlpha));

        const auto hx = juce::roundToInt ((float) plotArea.getX() + frequencyToX (band->frequency) * (float) plotArea.getWidth());
        const auto hy = juce::roundToInt (gainToY (band->gain, (float) top, (float) bottom));

        // The band's frequency line stops short of its handle on both sides.
        if (hy - handleGap > top)
            g.drawVerticalLine (hx, (float) top, (float) (hy - handleGap));

        if (bottom > hy + handleGap)
            g.drawVerticalLine (hx, (float) (hy + handleGap), (float) bottom);

        g.fillEllipse ((float) hx - handleDiameter * 0.5f, (float) hy - handleDiameter * 0.5f,
                       handleDiameter, handleDiameter);
    }
}

//==================================================================================================
bool ResponsePlot::isOverBandColumn (const Band& band, juce::Point<float> position, bool wholeHertz) const
{
    const auto bandFrequency = band.frequency.load();
    const auto frequency = wholeHertz ? (float) (int) bandFrequency : bandFrequency;
    const auto x = (float) plotArea.getX() + frequencyToX (frequency) * (float) plotArea.getWidth();
    return std::abs (x - position.x) < handleTolerance;
}

bool ResponsePlot::isOverBandHandle (const Band& band, juce::Point<float> position) const
{
    const auto y = gainToY (band.gain, (float) plotArea.getY(), (float) plotArea.getBottom());
    return isOverBandColumn (band, position) && std::abs (y - position.y) < handleTolerance;
}

void ResponsePlot::mouseMove (const juce::MouseEvent& e)
{
    if (plotArea.contains (e.getPosition()))
    {
        for (size_t i = 0; i < ownerProcessor.getNumBands(); ++i)
        {
            const auto* band = ownerProcessor.getBand (i);

            if (band == nullptr || ! isOverBandColumn (*band, e.position))
                continue;

            // The first hit column wins, so of two close bands the lower index is the one moved.
            if (isOverBandHandle (*band, e.position))
            {
                const auto gainID = SonavexAudioProcessor::getGainParameterID (i);
                dragAdjustsGain = ownerProcessor.getParameterState().getParameter (gainID) != nullptr;
                setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
            }
            else
            {
                dragAdjustsGain = false;
                setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            }

            if ((int) i != draggedBand)
            {
                draggedBand = (int) i;
                repaint (plotArea);
            }

            return;
        }
    }

    draggedBand = -1;
    dragAdjustsGain = false;
    setMouseCursor (juce::MouseCursor());
    repaint (plotArea);
}

void ResponsePlot::mouseDrag (const juce::MouseEvent& e)
{
    // Only a hover selects a band: pressing the button does not.
    if ((size_t) (unsigned int) draggedBand >= ownerProcessor.getNumBands())
        return;

    // No clamping here: the knobs hold their parameters' ranges and limit the values.
    const auto band = (size_t) draggedBand;
    listener.plotFrequencyDragged (band, xToFrequency ((e.position.x - (float) plotArea.getX()) / (float) plotArea.getWidth()));

    if (dragAdjustsGain)
        listener.plotGainDragged (band, yToGain (e.position.y, (float) plotArea.getY(), (float) plotArea.getBottom()));
}

void ResponsePlot::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! plotArea.contains (e.getPosition()))
        return;

    auto& state = ownerProcessor.getParameterState();

    // Every band under the pointer is switched, not only the first.
    for (size_t i = 0; i < ownerProcessor.getNumBands(); ++i)
    {
        const auto* band = ownerProcessor.getBand (i);

        if (band == nullptr || ! isOverBandColumn (*band, e.position))
            continue;

        if (auto* active = state.getParameter (SonavexAudioProcessor::getActiveParameterID (i)))
            active->setValueNotifyingHost (active->getValue() < 0.5f ? 1.0f : 0.0f);
    }
}

void ResponsePlot::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || ! plotArea.contains (e.getPosition()))
        return;

    for (size_t i = 0; i < ownerProcessor.getNumBands(); ++i)
    {
        const auto* band = ownerProcessor.getBand (i);

        if (band != nullptr && isOverBandColumn (*band, e.position, true))
        {
            showFilterTypeMenu (i, *band, e);
            return;
        }
    }
}

void ResponsePlot::showFilterTypeMenu (size_t bandIndex, const Band& band, const juce::MouseEvent& e)
{
    filterTypeMenu.clear();
    const auto names = SonavexAudioProcessor::getFilterTypeNames();

    // Item IDs are the filter types plus one, as in the band panel's type box.
    for (int type = 0; type < names.size(); ++type)
        filterTypeMenu.addItem (type + 1, names[type], true, band.type == type);

    // The menu outlives the click. The editor closes open menus when it goes, but a choice made
    // just before can still be delivered afterwards: the callback checks the plot.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 });

    const auto deliverChoice = [plot = juce::Component::SafePointer<ResponsePlot> (this), bandIndex] (int chosenID)
    {
        if (plot != nullptr && chosenID > 0)
            plot->listener.plotFilterTypeChosen (bandIndex, chosenID);
    };

    filterTypeMenu.showMenuAsync (options, deliverChoice);
}
