#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

#include "editor/SonavexAudioProcessorEditor.h"

// A fresh processor per test, with the message manager the parameter state and the components
// need, and an editor created the way a host creates it (createEditorIfNeeded makes it the
// processor's active editor, which is what the analysers and state restores look at).
class EditorFixture : public ::testing::Test
{
protected:
    using Processor = SonavexAudioProcessor;
    using Editor = SonavexAudioProcessorEditor;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();

    Editor& openEditor()
    {
        editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));

        if (editor == nullptr)
            throw std::runtime_error ("createEditorIfNeeded did not give a SonavexAudioProcessorEditor");

        return *editor;
    }

    void closeEditor() { editor.reset(); }

    void TearDown() override
    {
        closeEditor();
        // Let asynchronous messages aimed at the editor or the processor run while both are gone
        // or still alive, not after the message manager is shut down.
        pumpMessages (10);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->getParameterState().getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    float realValue (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // As a host's automation sets a parameter: normalised, with host notification.
    void automate (const juce::String& id, float real)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (real));
    }

    // The plot's curves, in editor coordinates.
    static juce::Rectangle<float> panelCurveBounds (Editor& e, int band)
    {
        return onEditor (e, e.getResponsePlot().getBandCurve ((size_t) band));
    }

    static juce::Rectangle<float> overallCurveBounds (Editor& e)
    {
        return onEditor (e, e.getResponsePlot().getOverallResponse());
    }

    static void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Runs the message loop until `done` holds or `timeoutMs` passes; returns whether it holds.
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return waitUntil (done, timeoutMs, []
                          { pumpMessages (2); });
    }

    // As pumpUntil, but without running the message loop, so that the editor's timer does not
    // act (and take the analysers' flags) meanwhile.
    static bool pollUntil (const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return waitUntil (done, timeoutMs, []
                          { juce::Thread::sleep (2); });
    }

    std::unique_ptr<Editor> editor;

private:
    static juce::Rectangle<float> onEditor (Editor& e, const juce::Path& curve)
    {
        return curve.getBounds() + e.getResponsePlot().getPosition().toFloat();
    }

    static bool waitUntil (const std::function<bool()>& done, int timeoutMs, void (*pause)())
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return done();

            pause();
        }

        return true;
    }
};
