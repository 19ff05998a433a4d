/*
 * Has a separate helper process paint the editor and copies its picture into the PNG output. The
 * source audio and the plug-in's settings go into a temporary folder as files, the helper gets
 * their paths, and its exit code and printed text decide the result. The folder object lives on
 * the stack of run(), so every return removes the folder with its contents. The PNG output is
 * created only once the picture has been loaded, so a failed helper never touches it.
 */
#include "tools/SnapshotRequest.h"

#include "tools/InterruptCleanup.h"
#include "tools/ToolLocation.h"

namespace
{
    constexpr int snapshotTimeoutMs = 120000;

    // A folder in TMPDIR for as long as it lives, registered for removal on SIGTERM and SIGINT.
    class PrivateFolder
    {
    public:
        // createTempFile() only picks an unused name; the folder itself is made in the body, and
        // isReady() tells whether that worked.
        PrivateFolder() : folder (juce::File::createTempFile ("-sonavex-snapshot"))
        {
            ready = folder.createDirectory().wasOk();
            slot = InterruptCleanup::add (folder.getFullPathName().toStdString(), InterruptCleanup::Kind::folder);
        }

        // Deletes first and deregisters second, so an interrupt during the deletion still finds
        // the folder registered.
        ~PrivateFolder()
        {
            folder.deleteRecursively();
            InterruptCleanup::remove (slot);
        }

        bool isReady() const noexcept { return ready; }
        const juce::File& getFile() const noexcept { return folder; }

    private:
        juce::File folder;
        bool ready = false;
        int slot = -1;
    };

    // Writes 32-bit floating point, so the samples are not rounded to integers on their way to the
    // helper.
    juce::Result writeInput (const Renderer::Source& source, const juce::File& file)
    {
        std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());

        if (stream == nullptr)
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        // Gets the bare pointer while the unique_ptr keeps ownership, so the stream is still freed
        // if no writer can be made.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), source.sampleRate, (unsigned int) source.numChannels, 32, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        stream.release();   // the writer owns it now
        constexpr int chunk = 65536;
        // The buffer keeps its full size, and the last round uses only its start: 300000 samples
        // make four chunks of 65536 and one of 37856.
        juce::AudioBuffer<float> buffer (source.numChannels, chunk);

        for (juce::int64 position = 0; position < source.lengthInSamples; position += chunk)
        {
            const auto numSamples = (int) juce::jmin ((juce::int64) chunk, source.lengthInSamples - position);

            if (! source.read (buffer, position, numSamples) || ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
                return juce::Result::fail ("cannot write " + file.getFullPathName());
        }

        // Returning destroys the writer, which completes the header and closes the file before the
        // helper is started.
        return juce::Result::ok();
    }

    // The plug-in's state, and its real values as the host sees them: they do not depend on the
    // format's state container.
    juce::Result writePluginSettings (HostedPlugin& plugin, const juce::File& state, const juce::File& parameters)
    {
        const auto saved = plugin.getState();

        if (! state.replaceWithData (saved.getData(), saved.getSize()))
            return juce::Result::fail ("cannot write " + state.getFullPathName());

        juce::String values;

        // One line for each parameter: ID, tab, value with nine decimals, e.g. "Low-gain", a tab,
        // "6.000000000". A tab separates them because IDs such as "Low Mids-gain" contain spaces.
        for (const auto& entry : ParameterCatalogue::getEntries())
            values << entry.id << "\t" << juce::String (plugin.getParameterValue (entry.id), 9) << "\n";

        if (! parameters.replaceWithText (values))
            return juce::Result::fail ("cannot write " + parameters.getFullPathName());

        return juce::Result::ok();
    }
}

juce::Result SnapshotRequest::run (HostedPlugin& plugin, const Renderer::Source& source,
                                   const juce::File& renderedOutput, OutputFile& png, juce::String& report)
{
    const auto tool = ToolLocation::getSnapshotTool();

    if (! tool.existsAsFile())
        return juce::Result::fail ("no snapshot tool at " + tool.getFullPathName());

    // Everything the helper reads and writes lives in one private folder, which an interrupted
    // run removes whole; the picture then goes to the output like the render does.
    const PrivateFolder folder;

    if (! folder.isReady())
        return juce::Result::fail ("cannot make a temporary folder in " + folder.getFile().getParentDirectory().getFullPathName());

    const auto input = folder.getFile().getChildFile ("input.wav");
    const auto state = folder.getFile().getChildFile ("hosted.state");
    const auto parameters = folder.getFile().getChildFile ("parameters.txt");
    const auto picture = folder.getFile().getChildFile ("snapshot.png");

    if (auto written = writeInput (source, input); written.failed())
        return written;

    if (auto written = writePluginSettings (plugin, state, parameters); written.failed())
        return written;

    juce::ChildProcess child;
    // Passed as separate arguments, so paths with spaces need no quoting. The helper reads them
    // strictly in pairs, so each option must be followed by its value.
    const juce::StringArray command { tool.getFullPathName(),
                                      "--input", input.getFullPathName(),
                                      "--rendered", renderedOutput.getFullPathName(),
                                      "--state", state.getFullPathName(),
                                      "--parameters", parameters.getFullPathName(),
                                      "--png", picture.getFullPathName() };

    if (! child.start (command))
        return juce::Result::fail ("cannot start " + tool.getFullPathName());

    // Reads until the helper closes its output, and does so before waiting for its exit: a helper
    // blocked on a full pipe could never finish. The text holds both stdout and stderr.
    const auto output = child.readAllProcessOutput().trim();

    if (! child.waitForProcessToFinish (snapshotTimeoutMs))
    {
        child.kill();
        return juce::Result::fail ("the snapshot took too long");
    }

    // Cuts "sonavex-snapshot: error: cannot read x" down to "cannot read x". If the marker is
    // absent, for instance after a crash, the first line of the output is used as it is.
    if (child.getExitCode() != 0)
        return juce::Result::fail (output.fromLastOccurrenceOf ("error: ", false, false).upToFirstOccurrenceOf ("\n", false, false));

    juce::MemoryBlock bytes;

    if (! picture.loadFileAsData (bytes))
        return juce::Result::fail ("the snapshot helper wrote no picture");

    if (auto created = png.create(); created.failed())
        return created;

    if (auto written = png.write (bytes.getData(), bytes.getSize()); written.failed())
        return written;

    // The helper names the picture in the temporary folder, which is gone once run() returns, so
    // the report gets the final target's name instead.
    report = output.replace (picture.getFullPathName(), png.getTarget().toDisplayString());
    return juce::Result::ok();
}
