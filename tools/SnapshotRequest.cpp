#include "tools/SnapshotRequest.h"

#include "tools/ToolLocation.h"

namespace
{
    constexpr int snapshotTimeoutMs = 120000;

    juce::Result writeInput (const Renderer::Source& source, const juce::File& file)
    {
        std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());

        if (stream == nullptr)
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), source.sampleRate, (unsigned int) source.numChannels, 32, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        stream.release();   // the writer owns it now
        constexpr int chunk = 65536;
        juce::AudioBuffer<float> buffer (source.numChannels, chunk);

        for (juce::int64 position = 0; position < source.lengthInSamples; position += chunk)
        {
            const auto numSamples = (int) juce::jmin ((juce::int64) chunk, source.lengthInSamples - position);

            if (! source.read (buffer, position, numSamples) || ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
                return juce::Result::fail ("cannot write " + file.getFullPathName());
        }

        return juce::Result::ok();
    }
}

juce::Result SnapshotRequest::run (HostedPlugin& plugin, const Renderer::Source& source,
                                   const juce::File& renderedOutput, const juce::File& png, juce::String& report)
{
    const auto tool = ToolLocation::getSnapshotTool();

    if (! tool.existsAsFile())
        return juce::Result::fail ("no snapshot tool at " + tool.getFullPathName());

    const juce::TemporaryFile input (".wav"), state (".state"), parameters (".txt");

    if (auto written = writeInput (source, input.getFile()); written.failed())
        return written;

    if (! state.getFile().replaceWithData (plugin.getState().getData(), plugin.getState().getSize()))
        return juce::Result::fail ("cannot write " + state.getFile().getFullPathName());

    // The real values as the host sees them: they do not depend on the format's state container.
    juce::String values;

    for (const auto& entry : ParameterCatalogue::getEntries())
        values << entry.id << "\t" << juce::String (plugin.getParameterValue (entry.id), 9) << "\n";

    if (! parameters.getFile().replaceWithText (values))
        return juce::Result::fail ("cannot write " + parameters.getFile().getFullPathName());

    juce::ChildProcess child;
    const juce::StringArray command { tool.getFullPathName(),
                                      "--input", input.getFile().getFullPathName(),
                                      "--rendered", renderedOutput.getFullPathName(),
                                      "--state", state.getFile().getFullPathName(),
                                      "--parameters", parameters.getFile().getFullPathName(),
                                      "--png", png.getFullPathName() };

    if (! child.start (command))
        return juce::Result::fail ("cannot start " + tool.getFullPathName());

    const auto output = child.readAllProcessOutput().trim();

    if (! child.waitForProcessToFinish (snapshotTimeoutMs))
    {
        child.kill();
        return juce::Result::fail ("the snapshot took too long");
    }

    if (child.getExitCode() != 0)
        return juce::Result::fail (output.fromLastOccurrenceOf ("error: ", false, false).upToFirstOccurrenceOf ("\n", false, false));

    report = output;
    return juce::Result::ok();
}
