#pragma once

#include <cmath>
#include <memory>
#include <stdexcept>

#include "tests/editor/EditorFixture.h"

// The editor fixture with its editor open at the default 900 x 500 (plot area (6, 6, 888, 203)),
// and synthetic mouse events at editor positions, delivered to the plot component as the mouse
// over it would deliver them. The editor has no peer.
class PlotFixture : public EditorFixture
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        openEditor();
        ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 500));
    }

    juce::Rectangle<int> plot() const { return editor->getPlotArea(); }
    ResponsePlot& plotComponent() const { return editor->getResponsePlot(); }
    int draggedBand() const { return plotComponent().getDraggedBand(); }
    bool dragAdjustsGain() const { return plotComponent().getDragAdjustsGain(); }

    //==============================================================================================
    // Band parameters, as a host's automation sets them
    float frequencyOf (size_t band) { return realValue (Processor::getFrequencyParameterID (band)); }
    float gainDbOf (size_t band) { return juce::Decibels::gainToDecibels (realValue (Processor::getGainParameterID (band))); }
    int typeOf (size_t band) { return juce::roundToInt (realValue (Processor::getTypeParameterID (band))); }
    bool isActive (size_t band) { return realValue (Processor::getActiveParameterID (band)) > 0.5f; }

    void setBand (size_t band, float hz, float gainDb)
    {
        automate (Processor::getFrequencyParameterID (band), hz);
        automate (Processor::getGainParameterID (band), juce::Decibels::decibelsToGain (gainDb, -100.0f));
    }

    //==============================================================================================
    // Positions on the plot, in editor coordinates (not rounded, as the hit tests compute them)
    float xOfFrequency (float hz) const
    {
        return (float) plot().getX() + ResponsePlot::frequencyToX (hz) * (float) plot().getWidth();
    }

    float yOfGainDb (float dB) const
    {
        return ResponsePlot::gainToY (juce::Decibels::decibelsToGain (dB, -100.0f),
                                      (float) plot().getY(), (float) plot().getBottom());
    }

    juce::Point<float> handleOf (size_t band)
    {
        const auto* record = processor->getBand (band);
        return { xOfFrequency (record->frequency),
                 ResponsePlot::gainToY (record->gain, (float) plot().getY(), (float) plot().getBottom()) };
    }

    //==============================================================================================
    // Synthetic mouse events. A drag carries the press position as its mouse-down position.
    juce::MouseEvent mouseEvent (juce::Point<float> position, juce::ModifierKeys mods = {},
                                 int clicks = 1, juce::Point<float> downPosition = {}) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now,
                 downPosition, now, clicks, downPosition != position };
    }

    juce::MouseEvent onPlot (const juce::MouseEvent& e) const { return e.getEventRelativeTo (&plotComponent()); }

    void hover (juce::Point<float> p) { plotComponent().mouseMove (onPlot (mouseEvent (p))); }

    void press (juce::Point<float> p, juce::ModifierKeys::Flags button)
    {
        plotComponent().mouseDown (onPlot (mouseEvent (p, juce::ModifierKeys { button }, 1, p)));
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        press (from, juce::ModifierKeys::leftButtonModifier);
        plotComponent().mouseDrag (onPlot (mouseEvent (to, juce::ModifierKeys { juce::ModifierKeys::leftButtonModifier }, 1, from)));
        flushMessages(); // the knobs tell their attachments asynchronously
    }

    void doubleClick (juce::Point<float> p)
    {
        plotComponent().mouseDoubleClick (onPlot (mouseEvent (p, juce::ModifierKeys { juce::ModifierKeys::leftButtonModifier }, 2, p)));
    }

    void rightClick (juce::Point<float> p) { press (p, juce::ModifierKeys::rightButtonModifier); }

    //==============================================================================================
    // Delivers what is queued now, and what that posts in turn, `rounds` hops deep: each round
    // posts a marker behind the queue and runs the loop until the marker arrives.
    static void flushMessages (int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto arrived = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([arrived]
                                             { *arrived = true; });

            if (! pumpUntil ([arrived]
                             { return *arrived; }))
                throw std::runtime_error ("the message queue did not drain");
        }
    }
};
