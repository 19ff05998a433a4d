#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <cmath>

// JUCE's parameter classes, keeping their last value when they are handed a normalised NaN.
// Every entry sets a parameter through setValue: the VST3 wrapper from the host's process data
// and from its edit controller, the AAX and LV2 entries, the standalone. JUCE's classes store a
// NaN as it comes (the choice parameter as some index), and the parameter state would pass it on
// to the bands and the filters, whose output would stay NaN until a finite value arrived. (An
// infinity JUCE clamps to the range's end before it is stored, as any value beyond 0..1.)
//
// The float and bool parameters' setValue stores the value and then calls valueChanged, where a
// value that is not finite is replaced by the last finite one through the base's setValue again,
// which notifies nobody; the parameter state reads the parameter's value when it is notified and
// so sees no change. Threads: those of setValue; no lock, no allocation.
template <typename Parameter, typename Value>
class FiniteParameter final : public Parameter
{
public:
    using Parameter::Parameter;

private:
    void valueChanged (Value) override
    {
        // JUCE's classes keep getValue and setValue private; they are public on the base.
        auto& base = static_cast<juce::AudioProcessorParameter&> (*this);
        const auto normalised = base.getValue();

        if (std::isfinite (normalised))
            lastFinite.store (normalised, std::memory_order_relaxed);
        else
            base.setValue (lastFinite.load (std::memory_order_relaxed));
    }

    std::atomic<float> lastFinite { static_cast<const juce::AudioProcessorParameter&> (*this).getValue() };
};

using FiniteFloatParameter = FiniteParameter<juce::AudioParameterFloat, float>;
using FiniteBoolParameter = FiniteParameter<juce::AudioParameterBool, bool>;

// JUCE's choice parameter rounds a NaN to some index before it stores it, so there is nothing
// left to recognise afterwards: its range, which every conversion reads, snaps a value that is
// not finite to the current index instead. Otherwise the range is JUCE 7's own for a choice.
class FiniteChoiceParameter final : public juce::AudioParameterChoice
{
public:
    FiniteChoiceParameter (const juce::ParameterID& id, const juce::String& parameterName,
                           const juce::StringArray& choicesToUse, int defaultItemIndex)
        : juce::AudioParameterChoice (id, parameterName, choicesToUse, defaultItemIndex),
          finiteRange (0.0f, (float) choicesToUse.size() - 1.0f,
                       [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
                       [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
                       [this] (float start, float end, float v)
                       {
                           return std::isfinite (v) ? (float) juce::roundToInt (juce::jlimit (start, end, v)) : (float) getIndex();
                       })
    {
        finiteRange.interval = 1.0f;
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return finiteRange; }

private:
    juce::NormalisableRange<float> finiteRange;
};
