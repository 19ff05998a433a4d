/*
 * Runs one render from the command line to the finished files. run() parses the arguments, then
 * render() checks the outputs, opens the inputs and makes sure the two do not overlap before it
 * reads the state, loads the plug-in and configures it. writeOutputs() then fills temporary files
 * and commits them together at the end. Helpers report failure through juce::Result; render() and
 * writeOutputs() turn the first one into a single error line and an exit code. The order matters,
 * as cheap checks come before slow work and later steps use what earlier ones opened.
 */
#include "tools/RenderCommand.h"

#include <cstdio>

#include "tools/DemoSignal.h"
#include "tools/FileDescriptorInputStream.h"
#include "tools/InputAudio.h"
#include "tools/InterruptCleanup.h"
#include "tools/OutputDestinations.h"
#include "tools/OutputFile.h"
#include "tools/ParameterCatalogue.h"
#include "tools/ProgressBar.h"
#include "tools/RenderOptions.h"
#include "tools/Renderer.h"
#include "tools/SnapshotRequest.h"
#include "tools/ToolLocation.h"

namespace
{
    constexpr double demoSampleRate = 48000.0;
    constexpr int demoChannels = 2;
    constexpr double progressBarMinimumSeconds = 5.0;

    // Returns the code it was given, so a caller can report and leave in one statement. The
    // replacement text has two spaces because replaceCharacters pairs the characters by position,
    // one for "\r" and one for "\n".
    int fail (int code, const juce::String& message)
    {
        // One line, whatever the message carries.
        const auto line = message.replaceCharacters ("\r\n", "  ");
        std::fprintf (stderr, "sonavex-render: error: %s\n", line.toRawUTF8());
        return code;
    }

    int failWith (const juce::Result& result)
    {
        return fail (RenderCommand::exitFailed, result.getErrorMessage());
    }

    // The texts come from the plug-in rather than from the options, so they show what it made of
    // the state and the settings.
    void printParameters (const HostedPlugin& plugin)
    {
        for (auto& entry : ParameterCatalogue::getEntries())
            std::printf ("%-20s %s\n", entry.id.toRawUTF8(), plugin.getParameterText (entry.id).toRawUTF8());
    }

    juce::Result readState (FileDescriptorInputStream& stream, const FilePath& path, juce::MemoryBlock& state)
    {
        const auto size = stream.getTotalLength();
        const auto cannotRead = [&] (const juce::String& why) { return juce::Result::fail ("cannot read state " + path.toDisplayString() + ": " + why); };

        // The size is checked before the buffer is allocated, so a wrong file named as the state
        // cannot claim a huge block of memory.
        if (size > RenderCommand::maxStateFileBytes)
            return cannotRead ("it is " + juce::String (size) + " bytes; a state file is at most "
                               + juce::String (RenderCommand::maxStateFileBytes));

        state.setSize ((size_t) size);

        // A short read or a file that shrank meanwhile is an error; a partial state must not reach
        // the plug-in.
        if (stream.read (state.getData(), (int) size) != (int) size || stream.wasTruncatedWhileRead())
            return cannotRead ("it changed while it was read");

        return juce::Result::ok();
    }

    // Leaves the file under its temporary name; the commit is up to writeOutputs().
    juce::Result writeState (OutputFile& file, const juce::MemoryBlock& state)
    {
        if (auto created = file.create(); created.failed())
            return created;

        return file.write (state.getData(), state.getSize());
    }

    using Inputs = std::vector<OutputDestinations::Input>;

    // JUCE's hosting and the snapshot helper take names as text.
    juce::Result checkNamesAreText (const RenderOptions& options)
    {
        if (! options.plugin.isEmpty() && ! options.plugin.isUtf8())
            return juce::Result::fail ("cannot load " + options.plugin.toDisplayString() + ": plug-in paths must be valid UTF-8");

        // The snapshot works with two names, the picture's and the output's, so both must pass.
        if (! options.snapshot.isEmpty() && (! options.snapshot.isUtf8() || ! options.output.isUtf8()))
            return juce::Result::fail ("--snapshot needs the names of its picture and of the output in UTF-8; got "
                                       + options.snapshot.toDisplayString() + " and " + options.output.toDisplayString());

        return juce::Result::ok();
    }

    // Opens an input file the command line names, when it names one, and adds it to the inputs.
    juce::Result openInput (const FilePath& path, const juce::String& cannotRead, const char* what,
                            std::unique_ptr<FileDescriptorInputStream>& stream, Inputs& inputs)
    {
        // No path is not an error: the stream stays null, and that is how later steps know the
        // input was not given.
        if (path.isEmpty())
            return juce::Result::ok();

        juce::String whyNot;

        if (stream = FileDescriptorInputStream::open (path, whyNot); stream == nullptr)
            return juce::Result::fail (cannotRead + path.toDisplayString() + ": " + whyNot);

        // The status comes from the opened stream, not from a second look at the path, so the
        // overlap check concerns the very file that will be read.
        inputs.push_back ({ what, stream->getStatusAtOpen(), false });
        return juce::Result::ok();
    }

    // The plug-in's bundle and this tool are read by the run too.
    void addPluginAndTool (HostedPlugin::Format format, const juce::File& bundlePath, Inputs& inputs)
    {
        const auto bundle = HostedPlugin::findBundleFolder (format, bundlePath);

        // The plug-in is entered both as its bundle folder and as the path given, since these may
        // differ. What has no status is skipped, and an entry counts as a folder only if it is one
        // on disk.
        for (auto& [what, file, isFolder] : { std::tuple { "the plug-in", bundle, true }, std::tuple { "the plug-in", bundlePath, false },
                                              std::tuple { "this tool", ToolLocation::getExecutable(), false } })
            if (const auto status = FilePath::fromFile (file).getStatus(); status.has_value())
                inputs.push_back ({ juce::String (what) + " " + file.getFullPathName(), *status, isFolder && S_ISDIR (status->st_mode) });
    }

    // The audio to render: the input file's, or the demo signal when there is no input.
    juce::Result openSource (const FilePath& input, std::unique_ptr<FileDescriptorInputStream>& audioStream,
                             std::unique_ptr<juce::AudioFormatReader>& reader, juce::AudioBuffer<float>& demo,
                             Renderer::Source& source)
    {
        if (audioStream == nullptr)
        {
            // The buffer belongs to render(), so it is still there when the source is played after
            // this function returns.
            demo = DemoSignal::generate (demoSampleRate, demoChannels);
            source = Renderer::fromBuffer (demo, demoSampleRate);
            return juce::Result::ok();
        }

        // The plain pointer is taken now because the move below empties audioStream. The lambda
        // uses it during rendering, so the stream must live as long as the source is in use.
        const FileDescriptorInputStream* readStream = audioStream.get();

        if (auto opened = InputAudio::open (std::move (audioStream), reader); opened.failed())
            return juce::Result::fail ("cannot read " + input.toDisplayString() + ": " + opened.getErrorMessage());

        source = Renderer::fromReader (*reader, input.toDisplayString(),
                                       [readStream]
                                       { return readStream->wasTruncatedWhileRead(); });
        return juce::Result::ok();
    }

    // The state first (when there is one), then the parameter texts in their order.
    juce::Result configure (HostedPlugin& plugin, const RenderOptions& options, const juce::MemoryBlock* state)
    {
        // A null state means no state file was given, which leaves the plug-in as it was loaded.
        if (state != nullptr)
            if (auto restored = plugin.setState (*state); restored.failed())
                return juce::Result::fail (options.state.toDisplayString() + " is " + restored.getErrorMessage());

        // The first text that is refused ends the run. When an ID is set twice, the later text is
        // applied last.
        for (auto& [id, text] : options.sets)
            if (auto set = plugin.setParameterFromText (id, text); set.failed())
                return set;

        // Comes after the whole loop, so the state and the settings are in place before values are
        // listed, saved or rendered.
        plugin.applyPendingChanges();
        return juce::Result::ok();
    }

    // 480000 samples at 48000 Hz are 10 seconds.
    double getSeconds (const Renderer::Source& source)
    {
        return (double) source.lengthInSamples / source.sampleRate;
    }

    juce::Result renderInto (OutputFile& output, HostedPlugin& plugin, const Renderer::Source& source, int bitsPerSample)
    {
        // Both conditions are needed: a source of exactly 5 seconds, or stderr sent to a file,
        // gets no bar.
        ProgressBar bar ("rendering", ProgressBar::isTerminal() && getSeconds (source) > progressBarMinimumSeconds);
        const auto rendered = Renderer::render (plugin, source, output, bitsPerSample,
                                                [&bar] (double fraction)
                                                { bar.update (fraction); });
        // Erased before returning, as the caller may print an error on the same stderr line.
        bar.clear();
        return rendered;
    }

    int writeOutputs (HostedPlugin& plugin, const Renderer::Source& source, const RenderOptions& options,
                      const OutputDestinations& destinations)
    {
        // Every output is written to its temporary file first and they all take their names at
        // the end, so a run that fails at any step leaves none of them.
        std::unique_ptr<OutputFile> stateFile, output, picture;

        // The state is taken before rendering, so it holds the settings as configured and not what
        // playing audio through the plug-in may change. An early return from here on destroys the
        // OutputFiles made so far, which deletes their temporary files.
        if (! options.saveState.isEmpty())
        {
            stateFile = std::make_unique<OutputFile> (destinations.resolve (options.saveState));

            if (auto saved = writeState (*stateFile, plugin.getState()); saved.failed())
                return failWith (saved);
        }

        if (! options.output.isEmpty())
        {
            output = std::make_unique<OutputFile> (destinations.resolve (options.output));

            if (auto rendered = renderInto (*output, plugin, source, options.bitsPerSample); rendered.failed())
                return failWith (rendered);
        }

        juce::String snapshotReport;

        if (! options.snapshot.isEmpty())
        {
            picture = std::make_unique<OutputFile> (destinations.resolve (options.snapshot));

            // The audio does not have its final name yet, so the snapshot is given the temporary
            // path. This relies on output being set: a snapshot needs an output file in the same
            // run.
            if (auto snapshot = SnapshotRequest::run (plugin, source, output->getTemporaryPath().toFile(), *picture, snapshotReport);
                snapshot.failed())
                return fail (RenderCommand::exitFailed, "snapshot: " + snapshot.getErrorMessage());
        }

        // An output that was not asked for is a null pointer here and is skipped.
        for (auto* file : { stateFile.get(), output.get(), picture.get() })
            if (file != nullptr)
                if (auto committed = file->commit(); committed.failed())
                    return failWith (committed);

        // Printed after the commits, so "wrote" is true when it appears. It shows the name the
        // user typed, not the resolved target.
        if (output != nullptr)
            std::printf ("wrote %s (%d ch, %g Hz, %.2f s)\n", options.output.toDisplayString().toRawUTF8(),
                         source.numChannels, source.sampleRate, getSeconds (source));

        if (snapshotReport.isNotEmpty())
            std::printf ("%s\n", snapshotReport.toRawUTF8());

        return RenderCommand::exitOk;
    }

    // Everything after the command line has been read.
    int render (const RenderOptions& options)
    {
        // Files we will write are checked before anything is read, loaded or computed.
        OutputDestinations destinations;

        // The pairs hold pointers, so the paths are not copied into the list.
        for (auto [option, path] : { std::pair { "-o", &options.output }, std::pair { "--save-state", &options.saveState },
                                     std::pair { "--snapshot", &options.snapshot } })
            if (auto added = destinations.add (option, *path); added.failed())
                return failWith (added);

        if (auto named = checkNamesAreText (options); named.failed())
            return failWith (named);

        // Collects the status of each thing the run reads, for the one overlap check below.
        Inputs inputs;
        std::unique_ptr<FileDescriptorInputStream> audioStream, stateStream;

        if (auto opened = openInput (options.input, "cannot read ", "the input audio", audioStream, inputs); opened.failed())
            return failWith (opened);

        if (auto opened = openInput (options.state, "cannot read state ", "the state file", stateStream, inputs); opened.failed())
            return failWith (opened);

        // Without a plug-in path, the default bundle for the chosen format is used.
        const auto bundlePath = options.plugin.isEmpty() ? ToolLocation::getDefaultBundle (options.format) : options.plugin.toFile();
        addPluginAndTool (options.format, bundlePath, inputs);

        // Must follow the last addition to inputs and come before an output is created; otherwise
        // a run could replace a file it is still reading.
        if (auto separate = destinations.checkNoneIsAnInput (inputs); separate.failed())
            return failWith (separate);

        // Declared before source, which is built from one of them, so that they are destroyed
        // after it.
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> demo;
        Renderer::Source source;

        if (auto opened = openSource (options.input, audioStream, reader, demo, source); opened.failed())
            return failWith (opened);

        // Read before the plug-in is loaded, so an unreadable state file fails without that wait.
        juce::MemoryBlock state;

        if (stateStream != nullptr)
            if (auto read = readState (*stateStream, options.state, state); read.failed())
                return failWith (read);

        juce::String error;
        // The plug-in is loaded for the source's own sample rate and channel count, which is why
        // the source is opened first.
        auto plugin = HostedPlugin::load (options.format, bundlePath, source.sampleRate, options.blockSize,
                                          source.numChannels, error);

        if (plugin == nullptr)
            return fail (RenderCommand::exitFailed, error);

        // The stream decides whether there is a state, not the block's size, so an empty state
        // file is still handed to the plug-in.
        if (auto configured = configure (*plugin, options, stateStream != nullptr ? &state : nullptr); configured.failed())
            return failWith (configured);

        // Listing does not end the run: named outputs are still written, and with none named
        // writeOutputs() just returns success.
        if (options.list)
            printParameters (*plugin);

        return writeOutputs (*plugin, source, options, destinations);
    }
}

int RenderCommand::run (const std::vector<std::string>& arguments)
{
    RenderOptions options;

    // Mistakes in the command line get their own exit code; failures after this point return
    // exitFailed.
    if (auto parsed = RenderOptions::parse (arguments, options); parsed.failed())
        return fail (exitUsage, parsed.getErrorMessage() + " (see --help)");

    if (options.help)
    {
        // The usage goes through "%s" so that a percent sign in it is printed as it stands.
        std::printf ("%s", RenderOptions::getUsage().toRawUTF8());
        return exitOk;
    }

    // Must come before render(), where OutputFile::create() registers its temporary files for
    // removal on an interrupt.
    InterruptCleanup::install();
    return render (options);
}
