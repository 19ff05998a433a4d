/*
 * Gives engine tests a live processor and helpers that drive it through its parameters, bus
 * layout, audio blocks and saved state. The helpers take real values and convert them to the
 * normalised 0 to 1 range the parameter objects work in, so a test can write hertz or decibels.
 * Setting a whole band goes through the same single-parameter path, one notification per value.
 * Nothing here calls prepareToPlay; a test that processes audio does so itself, after choosing its
 * channel count.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "engine/SonavexAudioProcessor.h"

// A fresh processor per test, with the message manager the parameter state needs. Parameters are
// set the way a host sets them: through the parameter object, which calls parameterChanged
// synchronously on this thread.
class ProcessorFixture : public ::testing::Test
{
protected:
    using Processor = SonavexAudioProcessor;

    // Declared before the processor, so it is constructed first and destroyed last; the processor
    // never outlives the message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();

    // An unknown id throws, which fails the running test instead of dereferencing null. The
    // reference is valid as long as the processor lives.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->getParameterState().getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    // Sets a parameter by its real (denormalised) value, as an automation lane would.
    void setParameter (const juce::String& id, float realValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    float getParameter (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

public:
    struct BandSetting
    {
        int type;
        float frequency;
        float quality;
        float gainDecibels;
        bool active = true;
    };

protected:
    // The gain parameter is linear, so decibels are converted first: 0 dB becomes 1.0 and 6 dB
    // about 1.995. The active flag goes last, so a band that was off is switched on with its other
    // values already in place.
    void setBand (size_t index, const BandSetting& s)
    {
        setParameter (Processor::getTypeParameterID (index), (float) s.type);
        setParameter (Processor::getFrequencyParameterID (index), s.frequency);
        setParameter (Processor::getQualityParameterID (index), s.quality);
        setParameter (Processor::getGainParameterID (index), juce::Decibels::decibelsToGain (s.gainDecibels));
        setParameter (Processor::getActiveParameterID (index), s.active ? 1.0f : 0.0f);
    }

    void deactivateAllBands()
    {
        for (size_t i = 0; i < Processor::numBands; ++i)
            setParameter (Processor::getActiveParameterID (i), 0.0f);
    }

    // Input and output get the same layout. A failed ASSERT leaves only this helper, not the
    // calling test, so a caller that depends on the layout must check it again.
    void setChannels (int numChannels)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor->setBusesLayout (layout)) << numChannels << " channels";
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // Every parameter's real value, in the processor's parameter order.
    std::vector<float> parameterValues()
    {
        std::vector<float> values;

        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

        return values;
    }
};
