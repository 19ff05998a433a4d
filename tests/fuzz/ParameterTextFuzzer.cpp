// The texts a host or a user may type for a parameter. The first byte picks the parameter, the
// rest is the text. Checks: ParameterText's readings are numbers in their natural domain; every
// parameter's getValueForText is a normalised value in 0..1; set, the parameter stays in its
// range; and the text shown for it reads back to the same text.

#include "tests/fuzz/FuzzTarget.h"
#include "engine/ParameterText.h"
#include "engine/SonavexAudioProcessor.h"
#include "tests/fuzz/FuzzChecks.h"

namespace
{
    juce::String textFrom (const uint8_t* data, size_t size)
    {
        const auto* chars = reinterpret_cast<const char*> (data);

        if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
            return juce::String::fromUTF8 (chars, (int) size);

        juce::String latin1;

        for (size_t i = 0; i < size; ++i)
            latin1 += juce::String::charToString ((juce::juce_wchar) data[i]);

        return latin1;
    }

    void expectReading (float value, float lowest, const char* what, const juce::String& text)
    {
        if (std::isnan (value))
            FuzzChecks::fail (juce::String (what) + " reads NaN from '" + text + "'");

        if (value < lowest)
            FuzzChecks::fail (juce::String (what) + " reads " + juce::String (value) + " from '" + text + "'");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never torn down: JUCE's shutdown list would already be gone when a static ended it.
    static auto* const juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    static auto& processor = *new SonavexAudioProcessor();

    if (size == 0 || size > 256)
        return 0;

    const auto text = textFrom (data + 1, size - 1);

    expectReading (ParameterText::textToGain (text), 0.0f, "textToGain", text);
    expectReading (ParameterText::textToFrequency (text), -std::numeric_limits<float>::infinity(), "textToFrequency", text);
    expectReading (ParameterText::textToQuality (text), -std::numeric_limits<float>::infinity(), "textToQuality", text);
    ParameterText::textToActive (text);

    const auto& parameters = processor.getParameters();
    auto* parameter = parameters[(int) (data[0] % (uint8_t) parameters.size())];
    const auto before = parameter->getValue();

    const auto normalised = parameter->getValueForText (text);

    if (! (normalised >= 0.0f && normalised <= 1.0f))
        FuzzChecks::fail (parameter->getName (64) + ": getValueForText ('" + text + "') = " + juce::String (normalised));

    parameter->setValueNotifyingHost (normalised);
    FuzzChecks::expectParametersInRange (processor);

    const auto shown = parameter->getText (parameter->getValue(), 64);
    const auto shownAgain = parameter->getText (parameter->getValueForText (shown), 64);

    if (shown != shownAgain)
        FuzzChecks::fail (parameter->getName (64) + ": '" + shown + "' reads back as '" + shownAgain + "'");

    parameter->setValueNotifyingHost (before);
    return 0;
}
