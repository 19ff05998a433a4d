#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "editor/SonavexAudioProcessorEditor.h"

// The plot's interaction state, which the editor keeps private.
struct PlotTestAccess
{
    using Editor = SonavexAudioProcessorEditor;

    static int draggedBand (const Editor& e)               { return e.draggedBand; }
    static bool dragAdjustsGain (const Editor& e)          { return e.dragAdjustsGain; }
    static const juce::PopupMenu& filterTypeMenu (const Editor& e) { return e.filterTypeMenu; }
};

// A processor with its editor at the default 900 x 500 (plot area (6, 6, 888, 203)), opened as a
// host opens it, and synthetic mouse events aimed at the editor. The editor has no peer.
class PlotFixture : public ::testing::Test
{
protected:
    using Processor = SonavexAudioProcessor;
    using Editor = SonavexAudioProcessorEditor;

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    std::unique_ptr<Editor> editor;

    void SetUp() override
    {
        editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 500));
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessages (10);   // deliver what is still queued while the processor lives
    }

    juce::Rectangle<int> plot() const { return editor->getPlotArea(); }

    //==============================================================================================
    // Parameters, as a host's automation sets them
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        if (auto* p = processor->getParameterState().getParameter (id))
            return *p;

        throw std::runtime_error (("no parameter " + id).toStdString());
    }

    float realValue (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void automate (const juce::String& id, float real)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (real));
    }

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
    static void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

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

    // Runs the message loop until `done` holds or `timeoutMs` passes; returns whether it holds.
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return done();

            pumpMessages (2);
        }

        return true;
    }
};
