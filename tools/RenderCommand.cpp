#include "tools/RenderCommand.h"

#include <cstdio>

#include "tools/DemoSignal.h"
#include "tools/FileDescriptorInputStream.h"
#include "tools/InputAudio.h"
#include "tools/InterruptCleanup.h"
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

    int fail (int code, const juce::String& message)
    {
        // One line, whatever the message carries.
        const auto line = message.replaceCharacters ("\r\n", "  ");
        std::fprintf (stderr, "sonavex-render: error: %s\n", line.toRawUTF8());
        return code;
    }

    void printParameters (const HostedPlugin& plugin)
    {
        for (auto& entry : ParameterCatalogue::getEntries())
            std::printf ("%-20s %s\n", entry.id.toRawUTF8(), plugin.getParameterText (entry.id).toRawUTF8());
    }

    // An output of the run: the option that names it, and where it goes (links followed).
    struct Destination
    {
        const char* option;
        FilePath named, resolved;
    };

    // Two destinations are one file when they are the same file on disk, or, for files that do
    // not exist yet, the same name in the same folder.
    bool isSameDestination (const FilePath& a, const FilePath& b)
    {
        const auto fileA = a.getStatus(), fileB = b.getStatus();

        if (fileA.has_value() || fileB.has_value())
            return fileA.has_value() && fileB.has_value() && isSameFile (*fileA, *fileB);

        const auto folderA = a.getParent().getStatus(), folderB = b.getParent().getStatus();
        return a.getFileName() == b.getFileName() && folderA.has_value() && folderB.has_value()
               && isSameFile (*folderA, *folderB);
    }

    // True when the destination is the folder or lies in it, at any depth.
    bool liesIn (const FilePath& destination, const struct stat& folder)
    {
        for (auto path = destination;; path = path.getParent())
        {
            if (const auto status = path.getStatus(); status.has_value() && isSameFile (*status, folder))
                return true;

            if (path.getBytes() == "/")
                return false;
        }
    }

    struct Input
    {
        juce::String what;        // "the input audio", ...
        struct stat status;
        bool isFolder;
    };

    juce::Result checkNotAnInput (const Destination& destination, const std::vector<Input>& inputs)
    {
        for (auto& input : inputs)
        {
            const auto clash = input.isFolder ? liesIn (destination.resolved, input.status)
                                              : (destination.resolved.getStatus().has_value()
                                                 && isSameFile (*destination.resolved.getStatus(), input.status));
            if (clash)
                return juce::Result::fail ("cannot write " + destination.named.toDisplayString() + " (" + destination.option + "): "
                                           + (input.isFolder ? "it lies in " : "it is ") + input.what + ", which this run reads");
        }

        return juce::Result::ok();
    }

    juce::Result readState (FileDescriptorInputStream& stream, const FilePath& path, juce::MemoryBlock& state)
    {
        const auto size = stream.getTotalLength();
        const auto cannotRead = [&] (const juce::String& why) { return juce::Result::fail ("cannot read state " + path.toDisplayString() + ": " + why); };

        if (size > RenderCommand::maxStateFileBytes)
            return cannotRead ("it is " + juce::String (size) + " bytes; a state file is at most "
                               + juce::String (RenderCommand::maxStateFileBytes));

        state.setSize ((size_t) size);

        if (stream.read (state.getData(), (int) size) != (int) size || stream.wasTruncatedWhileRead())
            return cannotRead ("it changed while it was read");

        return juce::Result::ok();
    }

    juce::Result writeState (OutputFile& file, const juce::MemoryBlock& state)
    {
        if (auto created = file.create(); created.failed())
            return created;

        return file.write (state.getData(), state.getSize());
    }
}

int RenderCommand::run (const std::vector<std::string>& arguments)
{
    RenderOptions options;

    if (auto parsed = RenderOptions::parse (arguments, options); parsed.failed())
        return fail (exitUsage, parsed.getErrorMessage() + " (see --help)");

    if (options.help)
    {
        std::printf ("%s", RenderOptions::getUsage().toRawUTF8());
        return exitOk;
    }

    InterruptCleanup::install();

    // Files we will write are checked before anything is read, loaded or computed.
    std::vector<Destination> destinations;

    for (auto [option, path] : { std::pair { "-o", &options.output }, std::pair { "--save-state", &options.saveState },
                                 std::pair { "--snapshot", &options.snapshot } })
    {
        if (path->isEmpty())
            continue;

        Destination destination { option, *path, {} };

        if (auto writable = OutputFile::check (*path, destination.resolved); writable.failed())
            return fail (exitFailed, writable.getErrorMessage());

        for (auto& other : destinations)
            if (isSameDestination (other.resolved, destination.resolved))
                return fail (exitFailed, juce::String (other.option) + " and " + option + " both name "
                                         + path->toDisplayString() + ": give each output its own file");

        destinations.push_back (destination);
    }

    // JUCE's hosting and the snapshot helper take names as text.
    if (! options.plugin.isEmpty() && ! options.plugin.isUtf8())
        return fail (exitFailed, "cannot load " + options.plugin.toDisplayString() + ": plug-in paths must be valid UTF-8");

    if (! options.snapshot.isEmpty() && (! options.snapshot.isUtf8() || ! options.output.isUtf8()))
        return fail (exitFailed, "--snapshot needs the names of its picture and of the output in UTF-8; got "
                                 + options.snapshot.toDisplayString() + " and " + options.output.toDisplayString());

    std::vector<Input> inputs;
    std::unique_ptr<FileDescriptorInputStream> audioStream, stateStream;

    if (! options.input.isEmpty())
    {
        juce::String whyNot;

        if (audioStream = FileDescriptorInputStream::open (options.input, whyNot); audioStream == nullptr)
            return fail (exitFailed, "cannot read " + options.input.toDisplayString() + ": " + whyNot);

        inputs.push_back ({ "the input audio", audioStream->getStatusAtOpen(), false });
    }

    if (! options.state.isEmpty())
    {
        juce::String whyNot;

        if (stateStream = FileDescriptorInputStream::open (options.state, whyNot); stateStream == nullptr)
            return fail (exitFailed, "cannot read state " + options.state.toDisplayString() + ": " + whyNot);

        inputs.push_back ({ "the state file", stateStream->getStatusAtOpen(), false });
    }

    const auto bundlePath = options.plugin.isEmpty() ? ToolLocation::getDefaultBundle (options.format) : options.plugin.toFile();
    const auto bundle = HostedPlugin::findBundleFolder (options.format, bundlePath);

    for (auto& [what, file, isFolder] : { std::tuple { "the plug-in", bundle, true }, std::tuple { "the plug-in", bundlePath, false },
                                          std::tuple { "this tool", ToolLocation::getExecutable(), false } })
        if (const auto status = FilePath::fromFile (file).getStatus(); status.has_value())
            inputs.push_back ({ juce::String (what) + " " + file.getFullPathName(), *status, isFolder && S_ISDIR (status->st_mode) });

    for (auto& destination : destinations)
        if (auto separate = checkNotAnInput (destination, inputs); separate.failed())
            return fail (exitFailed, separate.getErrorMessage());

    std::unique_ptr<juce::AudioFormatReader> reader;
    const FileDescriptorInputStream* readStream = nullptr;
    juce::AudioBuffer<float> demo;
    Renderer::Source source;

    if (audioStream != nullptr)
    {
        readStream = audioStream.get();

        if (auto opened = InputAudio::open (std::move (audioStream), reader); opened.failed())
            return fail (exitFailed, "cannot read " + options.input.toDisplayString() + ": " + opened.getErrorMessage());

        source = Renderer::fromReader (*reader, options.input.toDisplayString(),
                                       [readStream] { return readStream->wasTruncatedWhileRead(); });
    }
    else
    {
        demo = DemoSignal::generate (demoSampleRate, demoChannels);
        source = Renderer::fromBuffer (demo, demoSampleRate);
    }

    juce::MemoryBlock state;

    if (stateStream != nullptr)
        if (auto read = readState (*stateStream, options.state, state); read.failed())
            return fail (exitFailed, read.getErrorMessage());

    juce::String error;
    auto plugin = HostedPlugin::load (options.format, bundlePath, source.sampleRate, options.blockSize,
                                      source.numChannels, error);

    if (plugin == nullptr)
        return fail (exitFailed, error);

    if (stateStream != nullptr)
        if (auto restored = plugin->setState (state); restored.failed())
            return fail (exitFailed, options.state.toDisplayString() + " is " + restored.getErrorMessage());

    for (auto& [id, text] : options.sets)
        if (auto set = plugin->setParameterFromText (id, text); set.failed())
            return fail (exitFailed, set.getErrorMessage());

    plugin->applyPendingChanges();

    if (options.list)
        printParameters (*plugin);

    const auto resolvedDestination = [&] (const FilePath& named)
    {
        for (auto& destination : destinations)
            if (destination.named == named)
                return destination.resolved;

        return named;
    };

    // Every output is written to its temporary file first and they all take their names at the
    // end, so a run that fails at any step leaves none of them.
    std::unique_ptr<OutputFile> stateFile, output;

    if (! options.saveState.isEmpty())
    {
        stateFile = std::make_unique<OutputFile> (resolvedDestination (options.saveState));

        if (auto saved = writeState (*stateFile, plugin->getState()); saved.failed())
            return fail (exitFailed, saved.getErrorMessage());
    }

    const auto seconds = (double) source.lengthInSamples / source.sampleRate;
    juce::String snapshotReport;

    if (! options.output.isEmpty())
    {
        output = std::make_unique<OutputFile> (resolvedDestination (options.output));
        ProgressBar bar ("rendering", ProgressBar::isTerminal() && seconds > progressBarMinimumSeconds);
        const auto rendered = Renderer::render (*plugin, source, *output, options.bitsPerSample,
                                                [&bar] (double fraction) { bar.update (fraction); });
        bar.clear();

        if (rendered.failed())
            return fail (exitFailed, rendered.getErrorMessage());
    }

    std::unique_ptr<OutputFile> picture;

    if (! options.snapshot.isEmpty())
    {
        picture = std::make_unique<OutputFile> (resolvedDestination (options.snapshot));

        if (auto snapshot = SnapshotRequest::run (*plugin, source, output->getTemporaryPath().toFile(), *picture, snapshotReport);
            snapshot.failed())
            return fail (exitFailed, "snapshot: " + snapshot.getErrorMessage());
    }

    for (auto* file : { stateFile.get(), output.get(), picture.get() })
        if (file != nullptr)
            if (auto committed = file->commit(); committed.failed())
                return fail (exitFailed, committed.getErrorMessage());

    if (output != nullptr)
        std::printf ("wrote %s (%d ch, %g Hz, %.2f s)\n", options.output.toDisplayString().toRawUTF8(),
                     source.numChannels, source.sampleRate, seconds);

    if (snapshotReport.isNotEmpty())
        std::printf ("%s\n", snapshotReport.toRawUTF8());

    return exitOk;
}
