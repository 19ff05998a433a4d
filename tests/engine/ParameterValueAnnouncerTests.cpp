// The announcement of every parameter value to an LV2 host (engine/ParameterValueAnnouncer): what
// the wrapper's listener hears, and that nothing else hears it. The lilv tests check the same
// through JUCE's real LV2 wrapper.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <map>

#include "engine/SonavexAudioProcessor.h"

namespace
{
    // Stands in for the format wrapper's processor listener: each parameter change it hears.
    struct HeardChanges : juce::AudioProcessorListener
    {
        // Values are appended per parameter index in the order they arrive, so a list's size tells
        // how often that parameter was announced and back() gives the latest value.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard[index].push_back (value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::map<int, std::vector<float>> heard;
    };

    // A processor takes its wrapper type from this static setting while it is being constructed,
    // so the type has to be set before make_unique. It is put back to undefined afterwards, which
    // keeps processors built later, such as the source in stateWithOutput, from being created as
    // plugins of the same wrapper.
    std::unique_ptr<SonavexAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto processor = std::make_unique<SonavexAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    // The state comes from a separate processor where only the output was touched. Restored into
    // another fresh processor, it therefore differs from the current values in that one parameter.
    juce::MemoryBlock stateWithOutput (float output)
    {
        SonavexAudioProcessor source;
        auto* parameter = source.getParameterState().getParameter (SonavexAudioProcessor::outputParameterID);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (output));
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }
}

class ParameterValueAnnouncerTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F (ParameterValueAnnouncerTest, AnLv2WrapperHearsEveryValueOnPrepareAndOnRestoreAndNothingWhileProcessing)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_LV2);
    HeardChanges wrapper;
    processor->addListener (&wrapper);
    const auto numParameters = (int) processor->getParameters().size();

    processor->prepareToPlay (48000.0, 512);
    // The map has one key per parameter heard, so its size counts distinct parameters, not calls.
    // This check must come before the loop, where operator[] would insert an empty entry for a
    // missing index.
    ASSERT_EQ ((int) wrapper.heard.size(), numParameters);

    for (auto* parameter : processor->getParameters())
    {
        SCOPED_TRACE (parameter->getName (64).toStdString());
        ASSERT_EQ (wrapper.heard[parameter->getParameterIndex()].size(), 1u);
        EXPECT_EQ (wrapper.heard[parameter->getParameterIndex()].front(), parameter->getValue());
    }

    // Cleared so that the map sizes checked below count only what is heard after this point.
    wrapper.heard.clear();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (wrapper.heard.empty());

    const auto state = stateWithOutput (0.5f);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Only the set of parameters is checked here. The output may be heard more than once, as a
    // real change and as an announcement, so its value is read with back().
    ASSERT_EQ ((int) wrapper.heard.size(), numParameters);

    auto* output = processor->getParameterState().getParameter (SonavexAudioProcessor::outputParameterID);
    EXPECT_EQ (wrapper.heard[output->getParameterIndex()].back(), output->convertTo0to1 (0.5f));
    // The listener is declared after the processor and so is destroyed first; it has to be
    // unregistered before that.
    processor->removeListener (&wrapper);
}

TEST_F (ParameterValueAnnouncerTest, OtherWrappersHearOnlyRealChanges)
{
    // A VST3 host would take every call as an edit of the user's.
    for (const auto wrapperType : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                                    juce::AudioProcessor::wrapperType_Undefined })
    {
        SCOPED_TRACE ((int) wrapperType);
        auto processor = makeProcessor (wrapperType);
        HeardChanges wrapper;
        processor->addListener (&wrapper);

        processor->prepareToPlay (48000.0, 512);
        EXPECT_TRUE (wrapper.heard.empty());

        const auto state = stateWithOutput (0.5f);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        auto* output = processor->getParameterState().getParameter (SonavexAudioProcessor::outputParameterID);
        EXPECT_EQ (wrapper.heard.size(), 1u); // the output gain, the one value the state changed
        // Together with the size of 1 this proves that the output is the only index heard. Unlike
        // operator[], count does not insert the key it looks for.
        EXPECT_EQ (wrapper.heard.count (output->getParameterIndex()), 1u);
        processor->removeListener (&wrapper);
    }
}
