/*
 * Reads the files a probe host wrote and produces the Linux side they are compared with. The
 * readers turn text into maps or rows and raw floats into a buffer, and answer a missing file with
 * an empty result that the tests have to check. The expected values and audio come from a new
 * SonavexAudioProcessor per call, so no state passes from one test to another. Both sides draw
 * signal, settings and block layout from WineProbe, so a change there requires the probe results
 * to be recorded again.
 */
#include "tests/windows/WineResults.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "engine/SonavexAudioProcessor.h"

namespace WineResults
{
    juce::AudioBuffer<float> makeInput()
    {
        juce::AudioBuffer<float> buffer (WineProbe::numChannels, WineProbe::numSamples);

        for (int channel = 0; channel < WineProbe::numChannels; ++channel)
            buffer.copyFrom (channel, 0, WineProbe::makeInputChannel (channel).data(), WineProbe::numSamples);

        return buffer;
    }

    // Splits at the first equals sign, so a value may contain more of them: a=b=c gives key a and
    // value b=c. Lines without one are skipped, and the last of several equal keys wins.
    std::map<std::string, std::string> readKeyValues (const juce::File& file)
    {
        std::map<std::string, std::string> values;
        juce::StringArray lines;
        file.readLines (lines);

        for (const auto& line : lines)
            if (line.containsChar ('='))
                values[line.upToFirstOccurrenceOf ("=", false, false).toStdString()]
                    = line.fromFirstOccurrenceOf ("=", false, false).toStdString();

        return values;
    }

    std::vector<std::vector<std::string>> readTable (const juce::File& file)
    {
        std::vector<std::vector<std::string>> rows;
        std::istringstream text (file.loadFileAsString().toStdString());
        std::string line;

        while (std::getline (text, line))
        {
            std::vector<std::string> fields;
            std::string::size_type start = 0;

            // Each tab closes one field and the search resumes just behind it, so two adjacent
            // tabs yield an empty field.
            for (auto tab = line.find ('\t'); tab != std::string::npos; tab = line.find ('\t', start))
            {
                fields.push_back (line.substr (start, tab - start));
                start = tab + 1;
            }

            // The last field has no tab after it. This also gives a line without tabs its single
            // field, and a line ending in a tab an empty last one.
            fields.push_back (line.substr (start));
            rows.push_back (std::move (fields));
        }

        return rows;
    }

    juce::AudioBuffer<float> readAudio (const juce::File& file)
    {
        juce::MemoryBlock data;

        // The size must match exactly, 2 channels * 24576 samples * 4 bytes = 196608 bytes,
        // because the copy below reads that much without further checks.
        if (! file.loadFileAsData (data)
            || data.getSize() != sizeof (float) * (size_t) (WineProbe::numChannels * WineProbe::numSamples))
            return {};

        juce::AudioBuffer<float> buffer (WineProbe::numChannels, WineProbe::numSamples);
        const auto* samples = static_cast<const float*> (data.getData());

        // The channels lie one after the other, so the second starts 24576 floats into the data.
        for (int channel = 0; channel < WineProbe::numChannels; ++channel)
            buffer.copyFrom (channel, 0, samples + channel * WineProbe::numSamples, WineProbe::numSamples);

        return buffer;
    }

    testing::AssertionResult isTheInputUnchanged (const juce::AudioBuffer<float>& output)
    {
        // The comparison below reads the full length of both channels, so a buffer of another
        // shape, including the empty one from readAudio, has to be turned away first.
        if (output.getNumChannels() != WineProbe::numChannels || output.getNumSamples() != WineProbe::numSamples)
            return testing::AssertionFailure() << output.getNumChannels() << " channels of "
                                               << output.getNumSamples() << " samples";

        const auto input = makeInput();
        std::string differing;

        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
        for (int channel = 0; channel < WineProbe::numChannels; ++channel)
            if (std::memcmp (output.getReadPointer (channel), input.getReadPointer (channel),
                             sizeof (float) * (size_t) WineProbe::numSamples) != 0)
                differing += " " + std::to_string (channel);

        if (! differing.empty())
            return testing::AssertionFailure() << "channels differing from the input:" << differing;

        return testing::AssertionSuccess();
    }

    // Sums the energy over all channels before forming the ratio. An output at 0.9 times the
    // reference leaves a difference of 0.1, an energy ratio of 0.01, and so -20 dB. The second
    // buffer must be at least as large as the first.
    double differenceLevelDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other)
    {
        double signal = 0.0, difference = 0.0;

        for (int channel = 0; channel < reference.getNumChannels(); ++channel)
        {
            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const double a = reference.getSample (channel, i);
                const double b = other.getSample (channel, i);
                signal += a * a;
                difference += (a - b) * (a - b);
            }
        }

        // Identical signals are answered here, before the division, which would be 0/0 if both
        // were silent. Minus infinity satisfies any upper limit a test sets.
        return difference == 0.0 ? -std::numeric_limits<double>::infinity()
                                 : 10.0 * std::log10 (difference / signal);
    }

    std::map<std::string, float> settledSettingValues()
    {
        SonavexAudioProcessor processor;
        std::map<std::string, float> values;

        // Reading each value back after setting it captures what the parameter made of it, which
        // can differ from the number in the table.
        for (const auto& setting : WineProbe::settings)
        {
            auto* parameter = processor.getParameterState().getParameter (setting.id);
            jassert (parameter != nullptr);
            parameter->setValueNotifyingHost (setting.normalised);
            values[setting.id] = parameter->getValue();
        }

        return values;
    }

    juce::AudioBuffer<float> renderOnLinux (SettingsApplied when)
    {
        SonavexAudioProcessor processor;

        // Shared by the two moments below, of which exactly one applies: settings present when the
        // processor is prepared, as after a restored state, or changed once it is prepared.
        auto applySettings = [&processor]
        {
            for (const auto& setting : WineProbe::settings)
                if (auto* parameter = processor.getParameterState().getParameter (setting.id))
                    parameter->setValueNotifyingHost (setting.normalised);
        };

        if (when == SettingsApplied::beforePrepare)
            applySettings();

        processor.prepareToPlay (WineProbe::sampleRate, WineProbe::blockSize);

        if (when == SettingsApplied::afterPrepare)
            applySettings();

        auto output = makeInput();
        juce::MidiBuffer midi;

        for (int start = 0; start < WineProbe::numSamples; start += WineProbe::blockSize)
        {
            // This buffer refers to the memory of output at the given offset, so processing
            // happens in place and nothing is copied back. The length is 48 whole blocks of 512,
            // so the last one ends exactly at the end.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), WineProbe::numChannels,
                                            start, WineProbe::blockSize);
            processor.processBlock (block, midi);
        }

        processor.releaseResources();
        return output;
    }

    juce::uint32 vst3ParameterId (const juce::String& stringId)
    {
        // Clearing the top bit keeps the ID within 31 bits: a hash of -1 becomes 0x7FFFFFFF.
        // Different strings can end up with the same ID, which the parameter list test checks for.
        return (juce::uint32) stringId.hashCode() & 0x7FFFFFFFu;
    }
}
