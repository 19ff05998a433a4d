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

    // How far (px) a part of a spectrum must move before the plot repaints it. A smaller move
    // changes no pixel; it is not lost either: the plot keeps the spectrum as it painted it there
    // until that part has moved so far.
    constexpr float spectrumRepaintStep = 1.0f / 256.0f; // the renderer's finest vertical step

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
    gridLabelImages.clear();
    spectraScale = 0.0f;
    refreshResponseCurves();
}

void ResponsePlot::lookAndFeelChanged()
{
    gridLabelImages.clear();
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

// The grid layer: the background, the frame and the lines are plain fills, drawn on every paint;
// the labels, whose text layout and glyphs are what costs, are drawn once per size, scale and
// look into small images and copied from there. (One image of the whole layer would cost more
// than the fills: every pixel of it is copied, and an OpenGL renderer samples it as a texture.)
void ResponsePlot::paintGridLayer (juce::Graphics& g, float scale)
{
    const auto left = plotArea.getX();
    const auto top = plotArea.getY();
    const auto width = plotArea.getWidth();
    const auto height = plotArea.getHeight();
    const auto bottom = plotArea.getBottom();
    const auto gridColour = juce::Colours::silver.withAlpha (dimmedAlpha);

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (juce::Colours::silver);
    g.drawRoundedRectangle (plotArea.toFloat(), frameCornerSize, frameThickness);

    // One line per octave but at the left edge; +-12 dB lines, none at 0 dB.
    g.setColour (gridColour);

    for (int i = 1; i < (int) octavesAcross; ++i)
        g.drawVerticalLine (juce::roundToInt ((float) left + (float) (width * i) * 0.1f), (float) top, (float) bottom);

    g.drawHorizontalLine (juce::roundToInt (top + 0.25 * height), (float) left, (float) plotArea.getRight());
    g.drawHorizontalLine (juce::roundToInt (top + 0.75 * height), (float) left, (float) plotArea.getRight());

    if (gridLabelImages.empty() || scale != gridLabelScale)
        drawGridLabelImages (scale);

    g.setOpacity (1.0f); // images are drawn at the current colour's opacity

    for (const auto& label : gridLabelImages)
        g.drawImageTransformed (label.image, juce::AffineTransform::scale (1.0f / scale).translated (label.area.getPosition()));
}

// One label per octave but at the right edge (20480 Hz), and the gain labels (none at -24 dB).
std::vector<ResponsePlot::GridLabel> ResponsePlot::getGridLabels() const
{
    const auto left = plotArea.getX();
    const auto top = plotArea.getY();
    const auto height = plotArea.getHeight();
    std::vector<GridLabel> labels;

    for (int i = 0; i < (int) octavesAcross; ++i)
    {
        const auto gx = (float) left + (float) (plotArea.getWidth() * i) * 0.1f;
        const auto hz = lowestFrequency * std::pow (2.0f, (float) i * 0.1f * octavesAcross);
        labels.push_back ({ frequencyLabel (hz), { juce::roundToInt (gx + 3.0f), plotArea.getBottom() - 18, 50, 15 } });
    }

    const auto gainLabel = [&] (const juce::String& text, int y)
    { labels.push_back ({ text, { left + 3, y, 50, 14 } }); };
    gainLabel (juce::String (24) + " dB", top + 2);
    gainLabel (juce::String (12) + " dB", juce::roundToInt (top + 2 + 0.25 * height));
    gainLabel (" 0 dB", juce::roundToInt (top + 2 + 0.5 * height));
    gainLabel (juce::String (-12) + " dB", juce::roundToInt (top + 2 + 0.75 * height));
    return labels;
}

void ResponsePlot::drawGridLabelImages (float scale)
{
    gridLabelImages.clear();
    gridLabelScale = scale;

    for (const auto& label : getGridLabels())
    {
        const auto deviceSize = (label.area.withZeroOrigin().toFloat() * scale).getSmallestIntegerContainer();
        juce::Image image (juce::Image::ARGB, juce::jmax (1, deviceSize.getWidth()), juce::jmax (1, deviceSize.getHeight()),
                           true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setFont (gridFontHeight);
            g.setColour (juce::Colours::silver);
            g.drawFittedText (label.text, label.area.withZeroOrigin(), juce::Justification::left, 1);
        }

        gridLabelImages.push_back ({ std::move (image), label.area });
    }
}

void ResponsePlot::buildSpectrum (bool input, SpectrumTrace& trace, float scale)
{
    ownerProcessor.buildAnalyserPath (analyserCurve, plotArea, lowestFrequency, input);
    trace.build (analyserCurve, plotArea.toFloat(), 1.0f / scale);
}

void ResponsePlot::refreshSpectra()
{
    juce::Rectangle<float> changed;

    for (size_t i = 0; i < spectra.size(); ++i)
    {
        buildSpectrum (i == 0, freshSpectrum, paintScale);
        const auto area = spectra[i].takeChangesFrom (freshSpectrum, spectrumRepaintStep);
        changed = changed.isEmpty() ? area : (area.isEmpty() ? changed : changed.getUnion (area));
    }

    spectraScale = paintScale;

    if (! changed.isEmpty())
        repaint (changed.getSmallestIntegerContainer().getIntersection (plotArea));
}

// Each spectrum is drawn at the device's pixel resolution, one bar per pixel column where the
// bins crowd (see SpectrumTrace). Each legend is drawn just before its own spectrum, so the
// output's lies over the input's curve.
void ResponsePlot::paintSpectra (juce::Graphics& g, float scale)
{
    paintScale = scale;

    if (spectraScale != scale)
    {
        for (size_t i = 0; i < spectra.size(); ++i)
            buildSpectrum (i == 0, spectra[i], scale);

        spectraScale = scale;
    }

    g.setFont (legendFontHeight);
    g.setColour (inputSpectrumColour);
    g.drawFittedText ("Input", plotArea.reduced (8), juce::Justification::topRight, 1);
    spectra[0].draw (g);

    g.setColour (outputSpectrumColour);
    g.drawFittedText ("Output", plotArea.reduced (8, 28), juce::Justification::topRight, 1);
    spectra[1].draw (g);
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
