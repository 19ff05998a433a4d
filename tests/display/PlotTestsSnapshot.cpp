// The editor picture that sonavex-render --snapshot asks for (tools/EditorSnapshot): the state and
// parameter values it is handed arrive in the picture, the spectra are those of the given audio,
// and the rendered output it is checked against is compared sample for sample.

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>

#include "editor/SonavexAudioProcessorEditor.h"
#include "tools/EditorSnapshot.h"

namespace
{
using Editor = SonavexAudioProcessorEditor;
using Processor = SonavexAudioProcessor;

constexpr double sampleRate = 48000.0;
constexpr juce::uint8 dimmedAlpha = 0x4c;

int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

class EditorSnapshotTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        folder = folderName.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

    // Two seconds of a 1 kHz tone at -6 dBFS, stereo.
    static juce::AudioBuffer<float> tone()
    {
        juce::AudioBuffer<float> buffer (2, (int) (2.0 * sampleRate));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate);
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        return buffer;
    }

    static void writeWav (const juce::File& target, const juce::AudioBuffer<float>& buffer)
    {
        target.deleteFile();
        auto* stream = target.createOutputStream().release();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream, sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    // JUCE's VST3 host container around a processor state, with the wrapper's private-data
    // trailer, as sonavex-render --save-state writes it for the VST3 bundle.
    static juce::MemoryBlock vst3Container (const juce::MemoryBlock& processorState)
    {
        juce::MemoryOutputStream component;
        component.write (processorState.getData(), processorState.getSize());
        juce::MemoryOutputStream privateData;
        privateData.writeInt64 (0);
        juce::ValueTree bypass ("JUCEPrivateData");
        bypass.setProperty ("Bypass", false, nullptr);
        bypass.writeToStream (privateData);
        privateData.writeInt64 ((juce::int64) privateData.getDataSize() - 8);
        privateData << "JUCEPrivateData";
        component.write (privateData.getData(), privateData.getDataSize());

        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (component.getMemoryBlock().toBase64Encoding());
        juce::MemoryBlock container;
        juce::AudioProcessor::copyXmlToBinary (xml, container);
        return container;
    }

    // JUCE's LV2 host's preset: Turtle, the processor's state a string in JUCE's base64 form.
    static juce::MemoryBlock lv2Preset (const juce::MemoryBlock& processorState)
    {
        const auto text = "<https://example.com/savedState>\n\ta pset:Preset ;\n\tlv2:port [\n\t\tlv2:symbol \"enabled\" ;\n"
                          "\t\tpset:value 1.0\n\t] ;\n\tstate:state [\n\t\t<https://example.com:StateString> \""
                        + processorState.toBase64Encoding() + "\"\n\t] .\n";
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    static void set (Processor& processor, const juce::String& id, float real)
    {
        auto* p = processor.getParameterState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (real));
    }

    static juce::Image load (const juce::File& png)
    {
        return juce::ImageFileFormat::loadFrom (png);
    }

    // Where the plot draws band `band`'s handle on an editor of the given size, and the colour
    // of a dimmed handle over the background.
    struct Handle { juce::Point<int> centre; juce::Colour dimmed; };

    static Handle handleOf (juce::Point<int> editorSize, size_t band, float hz, float gain)
    {
        Processor processor;
        processor.setEditorSize (editorSize);
        std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor.createEditor()));
        const auto plot = editor->getPlotArea();
        const auto background = editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

        return { { juce::roundToInt ((float) plot.getX() + ResponsePlot::frequencyToX (hz) * (float) plot.getWidth()),
                   juce::roundToInt (ResponsePlot::gainToY (gain, (float) plot.getY(), (float) plot.getBottom())) },
                 background.overlaidWith (processor.getBandColour (band).withAlpha (dimmedAlpha)) };
    }

    static void expectDimmedHandle (const juce::Image& image, const Handle& handle)
    {
        for (auto d : { juce::Point<int> (0, 0), juce::Point<int> (-1, 0), juce::Point<int> (0, -1), juce::Point<int> (-1, -1) })
        {
            const auto p = handle.centre + d;
            EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), handle.dimmed), 3) << p.toString();
        }
    }

    double mismatch = 0.0;
};

TEST_F (EditorSnapshotTest, AHostsStateBringsItsEditorSizeAndBands)
{
    // The Low shelf at 300 Hz, +9 dB, in an editor stored at 1000 x 560.
    const auto gain = juce::Decibels::decibelsToGain (9.0f);
    juce::MemoryBlock state;
    {
        Processor source;
        set (source, Processor::getFrequencyParameterID (1), 300.0f);
        set (source, Processor::getGainParameterID (1), gain);
        source.setEditorSize ({ 1000, 560 });
        source.getStateInformation (state);
    }

    writeWav (file ("in.wav"), tone());
    const std::vector<std::pair<const char*, juce::MemoryBlock>> containers {
        { "VST3", vst3Container (state) }, { "LV2", lv2Preset (state) }, { "processor", state } };

    for (const auto& [name, saved] : containers)
    {
        ASSERT_TRUE (file ("state").replaceWithData (saved.getData(), saved.getSize()));

        const auto written = EditorSnapshot::write ({ file ("in.wav"), {}, file ("state"), {}, file ("shot.png") }, mismatch);
        ASSERT_TRUE (written.wasOk()) << name << ": " << written.getErrorMessage();
        EXPECT_TRUE (std::isnan (mismatch)) << name << ": no rendered output was given";

        const auto image = load (file ("shot.png"));
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1000, 560)) << name;
        expectDimmedHandle (image, handleOf ({ 1000, 560 }, 1, 300.0f, gain));
    }
}

TEST_F (EditorSnapshotTest, TheStateWinsOverTheHostsRoundedValues)
{
    // The values a host reports are rounded to the parameters' steps; the state holds them exact,
    // so with both the state decides. (Different values here, to see which one was taken.)
    const auto gain = juce::Decibels::decibelsToGain (9.0f);
    juce::MemoryBlock state;
    {
        Processor source;
        set (source, Processor::getFrequencyParameterID (1), 300.0f);
        set (source, Processor::getGainParameterID (1), gain);
        source.getStateInformation (state);
    }

    writeWav (file ("in.wav"), tone());
    ASSERT_TRUE (file ("state").replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE (file ("values.txt").replaceWithText ("Low-frequency\t800\nLow-gain\t0.5\n"));
    ASSERT_TRUE (EditorSnapshot::write ({ file ("in.wav"), {}, file ("state"), file ("values.txt"), file ("shot.png") }, mismatch).wasOk());

    expectDimmedHandle (load (file ("shot.png")), handleOf ({ 900, 500 }, 1, 300.0f, gain));
}

TEST_F (EditorSnapshotTest, ParameterValuesApplyWithoutAState)
{
    const auto gain = juce::Decibels::decibelsToGain (9.0f);
    writeWav (file ("in.wav"), tone());
    ASSERT_TRUE (file ("values.txt").replaceWithText ("Low-frequency\t300\nLow-gain\t" + juce::String (gain, 6) + "\n"));

    const auto written = EditorSnapshot::write ({ file ("in.wav"), {}, {}, file ("values.txt"), file ("shot.png") }, mismatch);
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    const auto image = load (file ("shot.png"));
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 900, 500));
    expectDimmedHandle (image, handleOf ({ 900, 500 }, 1, 300.0f, gain));
}

TEST_F (EditorSnapshotTest, ShowsTheSpectraOfTheGivenAudio)
{
    writeWav (file ("in.wav"), tone());
    ASSERT_TRUE (EditorSnapshot::write ({ file ("in.wav"), {}, {}, {}, file ("shot.png") }, mismatch).wasOk());
    const auto image = load (file ("shot.png"));

    // The tone's peak: -6 dBFS on both channels summed reads 0 dB, the top of the spectrum scale.
    // Its column holds spectrum colours in the plot's upper quarter (0xffadff2f / 0xffcd5c5c).
    const auto x = juce::roundToInt (6.0f + ResponsePlot::frequencyToX (1000.0f) * 888.0f);
    auto spectrumPixels = 0;

    for (int y = 6; y < 6 + 203 / 4; ++y)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const auto c = image.getPixelAt (x + dx, y);
            spectrumPixels += (channelDistance (c, juce::Colour (0xffadff2f)) < 60
                               || channelDistance (c, juce::Colour (0xffcd5c5c)) < 60) ? 1 : 0;
        }

    EXPECT_GE (spectrumPixels, 3);
}

TEST_F (EditorSnapshotTest, ComparesItsOutputWithTheRenderedOne)
{
    const auto input = tone();
    writeWav (file ("in.wav"), input);

    // The same processor run as a host would: the picture's output is exactly this.
    auto rendered = input;
    {
        Processor host;
        set (host, Processor::getGainParameterID (2), 2.0f);
        host.prepareToPlay (sampleRate, 256);
        juce::MidiBuffer midi;

        for (int start = 0; start < rendered.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> block (rendered.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (256, rendered.getNumSamples() - start));
            host.processBlock (block, midi);
        }

        host.releaseResources();
    }
    writeWav (file ("rendered.wav"), rendered);
    ASSERT_TRUE (file ("values.txt").replaceWithText ("Low Mids-gain\t2\n"));

    ASSERT_TRUE (EditorSnapshot::write ({ file ("in.wav"), file ("rendered.wav"), {}, file ("values.txt"), file ("shot.png") }, mismatch).wasOk());
    EXPECT_LT (mismatch, -100.0);

    // Without the parameter file the picture's processor is flat where the render was not.
    ASSERT_TRUE (EditorSnapshot::write ({ file ("in.wav"), file ("rendered.wav"), {}, {}, file ("shot.png") }, mismatch).wasOk());
    EXPECT_GT (mismatch, -30.0);
}

TEST_F (EditorSnapshotTest, RefusesWhatItCannotUse)
{
    writeWav (file ("in.wav"), tone());
    ASSERT_TRUE (file ("values.txt").replaceWithText ("No Such-gain\t2\n"));

    EXPECT_TRUE (EditorSnapshot::write ({ file ("missing.wav"), {}, {}, {}, file ("shot.png") }, mismatch).failed());
    EXPECT_TRUE (EditorSnapshot::write ({ file ("in.wav"), {}, {}, file ("values.txt"), file ("shot.png") }, mismatch).failed());
    EXPECT_FALSE (file ("shot.png").exists());
}
} // namespace
