#pragma once

#include <cmath>
#include <memory>
#include <stdexcept>

#include "tests/editor/EditorFixture.h"

// The plot's interaction state, which the editor keeps private.
struct PlotTestAccess
{
    using Editor = SonavexAudioProcessorEditor;

    static int draggedBand (const Editor& e)               { return e.draggedBand; }
    static bool dragAdjustsGain (const Editor& e)          { return e.dragAdjustsGain; }
    static const juce::PopupMenu& filterTypeMenu (const Editor& e) { return e.filterTypeMenu; }
};

// The editor fixture with its editor open at the default 900 x 500 (plot area (6, 6, 888, 203)),
// and synthetic mouse events aimed at the editor. The editor has no peer.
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

    //==============================================================================================
    // Band parameters, as a host's automation sets them
    float frequencyOf (size_t band) { return realValue (Processor::getFrequencyParameterID (band)); }
    float gainDbOf (size_t band)    { return juce::Decibels::gainToDecibels (realValue (Processor::getGainParameterID (band))); }
    int typeOf (size_t band)        { return juce::roundToInt (realValue (Processor::getTypeParameterID (band))); }
    bool isActive (size_t band)     { return realValue (Processor::getActiveParameterID (band)) > 0.5f; }

    void setBand (size_t band, float hz, float gainDb)
    {
        automate (Processor::getFrequencyParameterID (band), hz);
        automate (Processor::getGainParameterID (band), juce::Decibels::decibelsToGain (gainDb, -100.0f));
    }

    //==============================================================================================
    // Positions on the plot, in editor coordinates (not rounded, as the hit tests compute them)
    float xOfFrequency (float hz) const
    {
        return (float) plot().getX() + Editor::frequencyToX (hz) * (float) plot().getWidth();
    }

    float yOfGainDb (float dB) const
    {
        return Editor::gainToY (juce::Decibels::decibelsToGain (dB, -100.0f),
                                (float) plot().getY(), (float) plot().getBottom());
    }

    juce::Point<float> handleOf (size_t band)
    {
        const auto* record = processor->getBand (band);
        return { xOfFrequency (record->frequency),
                 Editor::gainToY (record->gain, (float) plot().getY(), (float) plot().getBottom()) };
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

    void hover (juce::Point<float> p)  { editor->mouseMove (mouseEvent (p)); }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
        editor->mouseDown (mouseEvent (from, left, 1, from));
        editor->mouseDrag (mouseEvent (to, left, 1, from));
        flushMessages();   // the knobs tell their attachments asynchronously
    }

    void doubleClick (juce::Point<float> p)
    {
        editor->mouseDoubleClick (mouseEvent (p, juce::ModifierKeys { juce::ModifierKeys::leftButtonModifier }, 2, p));
    }

    void rightClick (juce::Point<float> p)
    {
        editor->mouseDown (mouseEvent (p, juce::ModifierKeys { juce::ModifierKeys::rightButtonModifier }, 1, p));
    }

    //==============================================================================================
    // Delivers what is queued now, and what that posts in turn, `rounds` hops deep: each round
    // posts a marker behind the queue and runs the loop until the marker arrives.
    static void flushMessages (int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto arrived = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([arrived] { *arrived = true; });

            if (! pumpUntil ([arrived] { return *arrived; }))
                throw std::runtime_error ("the message queue did not drain");
        }
    }
};
