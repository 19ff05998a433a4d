#include "tools/EditorSnapshot.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>

#include "editor/SonavexAudioProcessorEditor.h"
#include "engine/StateStreamValidator.h"
#include "tools/AudioFileInspector.h"
#include "tools/HostedStateCheck.h"

namespace
{
    constexpr int blockSize = 512;
    constexpr off_t maxStateFileBytes = 16 * 1024 * 1024;
    constexpr int analyserWaitLimitMs = 10000;
    constexpr int analyserQuietMs = 300;    // no new spectrum for this long: the FIFOs are drained

    // JUCE's VST3 host saves a plug-in's state as XML holding the component's state in base64;
    // JUCE's VST3 wrapper appends its private data to the processor's state and ends it with this.
    const char* const vst3PrivateDataMagic = "JUCEPrivateData";

    // JUCE's LV2 host saves a Turtle preset in which JUCE's LV2 wrapper stored the processor's
    // state as a string in JUCE's base64 form ("<size>.<characters>"): the first quoted string
    // of that form that decodes.
    juce::MemoryBlock findLv2StateString (const juce::MemoryBlock& saved)
    {
        const auto text = saved.toString();

        for (int open = text.indexOfChar ('"'); open >= 0;)
        {
            const auto close = text.indexOfChar (open + 1, '"');

            if (close < 0)
                break;

            const auto candidate = text.substring (open + 1, close);
            juce::MemoryBlock decoded;

            // JUCE's decoding allocates the size before the '.', whatever the characters hold.
            if (HostedStateCheck::namesTheSizeItHolds (candidate) && decoded.fromBase64Encoding (candidate))
                return decoded;

            open = text.indexOfChar (close + 1, '"');
        }

        return {};
    }

    // The processor's own state out of what a host saved: JUCE's VST3 host container, JUCE's LV2
    // preset, or the processor's state as it is. JUCE's XML, text and base64 readers do not
    // survive hostile bytes (its XML reader spins on a processing instruction inside an element),
    // so a container is read only once HostedStateCheck passed it, and a preset only as UTF-8
    // text; an empty block means there is no state to read.
    juce::MemoryBlock extractProcessorState (const juce::MemoryBlock& saved)
    {
        if (! HostedStateCheck::isBinaryXml (saved))
        {
            // JUCE's text classes read past the end of bytes that are no UTF-8.
            const auto lv2 = HostedStateCheck::isUtf8Text (saved) ? findLv2StateString (saved) : juce::MemoryBlock();
            return lv2.isEmpty() ? saved : lv2;
        }

        if (! HostedStateCheck::isSafeVst3State (saved))
            return {};

        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

        juce::MemoryBlock component;

        if (auto* node = xml->getChildByName ("IComponent"); node == nullptr || ! component.fromBase64Encoding (node->getAllSubText()))
            return {};

        // Cut the wrapper's trailer: [state][int64 0][private data][int64 private size][magic].
        const auto magicSize = std::strlen (vst3PrivateDataMagic);
        auto size = component.getSize();
        const auto* bytes = static_cast<const char*> (component.getData());

        if (size >= magicSize + 2 * sizeof (juce::uint64)
            && std::memcmp (bytes + size - magicSize, vst3PrivateDataMagic, magicSize) == 0)
        {
            juce::uint64 privateSize = 0;
            std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
            privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
            const auto trailer = privateSize + magicSize + 2 * sizeof (juce::uint64);

            if (trailer > size)
                return {};

            size -= (size_t) trailer;
        }

        return { bytes, size };
    }

    juce::Result applyParameterValues (SonavexAudioProcessor& processor, const juce::File& file)
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (const auto& line : lines)
        {
            if (line.trim().isEmpty())
                continue;

            const auto id = line.upToFirstOccurrenceOf ("\t", false, false);
            const auto value = line.fromFirstOccurrenceOf ("\t", false, false).trim();
            auto* parameter = processor.getParameterState().getParameter (id);

            if (parameter == nullptr || ! line.containsChar ('\t') || value.isEmpty())
                return juce::Result::fail (file.getFullPathName() + ": not a parameter value: '" + line + "'");

            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.getFloatValue()));
        }

        return juce::Result::ok();
    }

    // Plays [start, end) of the reader through the processor in blocks. Appends the processed
    // audio to `processed` when it is given.
    void play (SonavexAudioProcessor& processor, juce::AudioFormatReader& reader,
               juce::int64 start, juce::int64 end, juce::AudioBuffer<float>* processed)
    {
        juce::AudioBuffer<float> block ((int) reader.numChannels, blockSize);
        juce::MidiBuffer midi;
        int written = 0;

        for (auto position = start; position < end; position += blockSize)
        {
            const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, end - position);
            block.setSize (block.getNumChannels(), numSamples, false, false, true);
            reader.read (&block, 0, numSamples, position, true, true);
            processor.processBlock (block, midi);

            if (processed != nullptr)
            {
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    processed->copyFrom (channel, written, block, channel, 0, numSamples);

                written += numSamples;
            }
        }
    }

    // The analysis threads work through what the tail left in their FIFOs; wait until no new
    // spectrum has come for a while, within a limit. The editor's timer, which would consume
    // the same flags, does not run: no message loop runs meanwhile.
    void waitForAnalysers (SonavexAudioProcessor& processor)
    {
        const auto start = juce::Time::getMillisecondCounter();
        auto lastFresh = start;

        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (processor.checkAnalysersForNewData())
                lastFresh = now;
            else if (now - lastFresh > (juce::uint32) analyserQuietMs || now - start > (juce::uint32) analyserWaitLimitMs)
                return;

            juce::Thread::sleep (5);
        }
    }

    // Level of (rendered - processed) over the tail, in dB relative to full scale.
    double mismatchDb (juce::AudioFormatReader& rendered, juce::int64 start, const juce::AudioBuffer<float>& processed)
    {
        if ((int) rendered.numChannels != processed.getNumChannels()
            || rendered.lengthInSamples < start + processed.getNumSamples())
            return std::numeric_limits<double>::infinity();

        juce::AudioBuffer<float> reference (processed.getNumChannels(), processed.getNumSamples());
        rendered.read (&reference, 0, reference.getNumSamples(), start, true, true);

        double sumOfSquares = 0.0;

        for (int channel = 0; channel < reference.getNumChannels(); ++channel)
            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const auto difference = (double) reference.getSample (channel, i) - (double) processed.getSample (channel, i);
                sumOfSquares += difference * difference;
            }

        const auto count = (double) reference.getNumChannels() * reference.getNumSamples();
        return count > 0.0 && sumOfSquares > 0.0 ? 10.0 * std::log10 (sumOfSquares / count)
                                                 : -std::numeric_limits<double>::infinity();
    }
}

namespace
{
    // JUCE's readers allocate what a header claims: the header is checked against the file first.
    std::unique_ptr<juce::AudioFormatReader> openChecked (juce::AudioFormatManager& formats, const juce::File& file,
                                                          juce::String& error)
    {
        juce::FileInputStream stream (file);

        if (stream.failedToOpen() || ! file.existsAsFile())
        {
            error = "cannot read " + file.getFullPathName() + ": no such file";
            return nullptr;
        }

        if (const auto verdict = AudioFileInspector::inspect (stream); ! verdict.isReadable() || verdict.isFloat64Wav)
        {
            error = "cannot read " + file.getFullPathName() + ": "
                    + (verdict.isFloat64Wav ? juce::String ("it holds 64-bit floating-point samples, which this tool does not read")
                                            : verdict.problem);
            return nullptr;
        }

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            error = "cannot read " + file.getFullPathName();

        return reader;
    }

    juce::Result setChannels (SonavexAudioProcessor& processor, int channels)
    {
        const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet);
        layout.outputBuses.add (channelSet);

        if (! processor.setBusesLayout (layout))
            return juce::Result::fail ("the processor takes no " + juce::String (channels) + "-channel layout");

        return juce::Result::ok();
    }

    // Restores the processor's state from what the host saved; `restored` stays false when the
    // file holds no state the processor can read.
    juce::Result restoreState (SonavexAudioProcessor& processor, const juce::File& file, bool& restored)
    {
        juce::MemoryBlock saved;
        struct stat status {};

        // A regular file of a state's size: /dev/zero or a FIFO would be read until memory runs out.
        if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode)
            || status.st_size > maxStateFileBytes || ! file.loadFileAsData (saved))
            return juce::Result::fail ("cannot read state " + file.getFullPathName()
                                       + ": it is no regular file of at most " + juce::String (maxStateFileBytes) + " bytes");

        const auto state = extractProcessorState (saved);

        if (! StateStreamValidator::isWellFormedTree (state.getData(), state.getSize()))
            return juce::Result::ok();

        const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());

        if (tree.hasType (processor.getParameterState().state.getType()))
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            restored = true;
        }

        return juce::Result::ok();
    }

    // The state carries the exact values (and the editor size); the values a host reports are
    // rounded to each parameter's step, so they are the fallback for a state we cannot read.
    juce::Result applySettings (SonavexAudioProcessor& processor, const EditorSnapshot::Request& request)
    {
        auto restored = false;

        if (request.state != juce::File())
            if (auto read = restoreState (processor, request.state, restored); read.failed())
                return read;

        if (! restored && request.parameters != juce::File())
            return applyParameterValues (processor, request.parameters);

        return juce::Result::ok();
    }

    juce::Image paint (juce::AudioProcessorEditor& editor)
    {
        juce::Image picture (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        editor.paintEntireComponent (g, true);
        return picture;
    }

    // Replaces the file only with a whole picture.
    juce::Result writePng (const juce::Image& picture, const juce::File& png)
    {
        juce::TemporaryFile temp (png, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream out (temp.getFile());

            if (out.failedToOpen() || ! juce::PNGImageFormat().writeImageToStream (picture, out))
                return juce::Result::fail ("cannot write " + png.getFullPathName());
        }

        if (! temp.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot write " + png.getFullPathName());

        return juce::Result::ok();
    }
}

juce::Result EditorSnapshot::write (const Request& request, double& outputMismatchDb)
{
    outputMismatchDb = std::numeric_limits<double>::quiet_NaN();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::String error;
    auto reader = openChecked (formats, request.input, error);

    if (reader == nullptr)
        return juce::Result::fail (error);

    const auto channels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    SonavexAudioProcessor processor;

    if (auto set = setChannels (processor, channels); set.failed())
        return set;

    if (auto applied = applySettings (processor, request); applied.failed())
        return applied;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The filters run through the whole input; the analysers see only the tail, fed while the
    // editor is open (that is when the processor feeds them).
    const auto length = reader->lengthInSamples;
    const auto tailStart = juce::jmax ((juce::int64) 0, length - (juce::int64) (playedSeconds * sampleRate));
    play (processor, *reader, 0, tailStart, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    if (editor == nullptr)
        return juce::Result::fail ("the processor made no editor");

    juce::AudioBuffer<float> processedTail (channels, (int) (length - tailStart));
    play (processor, *reader, tailStart, length, &processedTail);
    waitForAnalysers (processor);

    if (request.rendered != juce::File())
    {
        auto rendered = openChecked (formats, request.rendered, error);

        if (rendered == nullptr)
            return juce::Result::fail (error);

        outputMismatchDb = mismatchDb (*rendered, tailStart, processedTail);
    }

    const auto picture = paint (*editor);
    editor.reset();
    processor.releaseResources();
    return writePng (picture, request.png);
}
