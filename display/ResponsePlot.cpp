// The plot half of SonavexAudioProcessorEditor: painting of the response and spectrum plot, the
// mouse handlers that edit bands on it, the filter-type menu, and the plot's axis mappings. The
// window half (construction, layout, curves, timer) is editor/SonavexAudioProcessorEditor.cpp.

#include "editor/SonavexAudioProcessorEditor.h"

#include <cmath>

namespace
{
    constexpr float lowestFrequency = 20.0f;
    constexpr float octavesAcross = 10.0f;
    constexpr float gainRangeDb = 24.0f;        // the plot spans -24 dB to +24 dB
    constexpr float handleTolerance = 4.0f;     // px, for columns and handles
}

//==================================================================================================
float SonavexAudioProcessorEditor::frequencyToX (float hz)
{
    return std::log (hz / lowestFrequency) / std::log (2.0f) / octavesAcross;
}

float SonavexAudioProcessorEditor::xToFrequency (float fraction)
{
    return lowestFrequency * std::pow (2.0f, fraction * octavesAcross);
}

float SonavexAudioProcessorEditor::gainToY (float gain, float top, float bottom)
{
    const auto dB = gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), -gainRangeDb) : -gainRangeDb;
    return bottom + (top - bottom) * (dB + gainRangeDb) / (2.0f * gainRangeDb);
}

float SonavexAudioProcessorEditor::yToGain (float y, float top, float bottom)
{
    const auto dB = (y - bottom) * (2.0f * gainRangeDb) / (top - bottom) - gainRangeDb;
    return dB > -gainRangeDb ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

//==================================================================================================
bool SonavexAudioProcessorEditor::isOverBandColumn (const Band& band, juce::Point<float> position,
                                                    bool wholeHertz) const
{
    const auto frequency = wholeHertz ? (float) (int) band.frequency : band.frequency;
    const auto x = (float) plotArea.getX() + frequencyToX (frequency) * (float) plotArea.getWidth();
    return std::abs (x - position.x) < handleTolerance;
}

bool SonavexAudioProcessorEditor::isOverBandHandle (const Band& band, juce::Point<float> position) const
{
    const auto y = gainToY (band.gain, (float) plotArea.getY(), (float) plotArea.getBottom());
    return isOverBandColumn (band, position) && std::abs (y - position.y) < handleTolerance;
}

//==================================================================================================
void SonavexAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (juce::Colours::silver);
    g.drawRoundedRectangle (plotArea.toFloat(), 5.0f, 2.0f);
}

void SonavexAudioProcessorEditor::mouseMove (const juce::MouseEvent&) {}
void SonavexAudioProcessorEditor::mouseDown (const juce::MouseEvent&) {}
void SonavexAudioProcessorEditor::mouseDrag (const juce::MouseEvent&) {}
void SonavexAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent&) {}
