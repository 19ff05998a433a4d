#include "tools/RenderCommand.h"

#include <cstdio>

#include "tools/DemoSignal.h"
#include "tools/ParameterCatalogue.h"
#include "tools/ProgressBar.h"
#include "tools/RenderOptions.h"
#include "tools/Renderer.h"
#include "tools/SnapshotRequest.h"

#ifndef SONAVEX_DEFAULT_VST3_BUNDLE
 #define SONAVEX_DEFAULT_VST3_BUNDLE ""
#endif
#ifndef SONAVEX_DEFAULT_LV2_BUNDLE
 #define SONAVEX_DEFAULT_LV2_BUNDLE ""
#endif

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

    // Installed (the Debian package puts the tool in /usr/bin and the plug-ins in /usr/lib/vst3
    // and /usr/lib/lv2), the plug-in beside the tool's prefix; otherwise the build's own bundle.
    juce::File defaultBundle (HostedPlugin::Format format)
    {
        const auto isVst3 = format == HostedPlugin::Format::vst3;
        const auto installed = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                   .getParentDirectory().getSiblingFile ("lib")
                                   .getChildFile (isVst3 ? "vst3/Sonavex.vst3" : "lv2/Sonavex.lv2");

        return installed.isDirectory() ? installed
                                       : juce::File (isVst3 ? SONAVEX_DEFAULT_VST3_BUNDLE : SONAVEX_DEFAULT_LV2_BUNDLE);
    }

    juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
    {
        juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

        if (! temp.getFile().replaceWithData (data.getData(), data.getSize())
            || ! temp.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot write " + target.getFullPathName());

        return juce::Result::ok();
    }

    void printParameters (const HostedPlugin& plugin)
    {
        for (auto& entry : ParameterCatalogue::getEntries())
            std::printf ("%-20s %s\n", entry.id.toRawUTF8(), plugin.getParameterText (entry.id).toRawUTF8());
    }
}

int RenderCommand::run (const juce::StringArray& arguments)
{
    RenderOptions options;

    if (auto parsed = RenderOptions::parse (arguments, options); parsed.failed())
        return fail (exitUsage, parsed.getErrorMessage() + " (see --help)");

    if (options.help)
    {
        std::printf ("%s", RenderOptions::getUsage().toRawUTF8());
        return exitOk;
    }

    // Files we will write are checked before anything is loaded or computed.
    for (auto* target : { &options.output, &options.saveState, &options.snapshot })
        if (*target != juce::File())
            if (auto writable = Renderer::checkWritable (*target); writable.failed())
                return fail (exitFailed, writable.getErrorMessage());

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
   #endif

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> demo;
    Renderer::Source source;

    if (options.input != juce::File())
    {
        if (! options.input.existsAsFile())
            return fail (exitFailed, "cannot read " + options.input.getFullPathName() + ": no such file");

        if (! options.input.hasReadAccess())
            return fail (exitFailed, "cannot read " + options.input.getFullPathName() + ": permission denied");

        reader.reset (formats.createReaderFor (options.input));

        if (reader == nullptr)
            return fail (exitFailed, "cannot read " + options.input.getFullPathName() + ": not a "
                                     + (JUCE_USE_FLAC ? "WAV, AIFF or FLAC" : "WAV or AIFF") + " file");

        if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
            return fail (exitFailed, "cannot read " + options.input.getFullPathName() + ": no audio in it");

        source = Renderer::fromReader (*reader);
    }
    else
    {
        demo = DemoSignal::generate (demoSampleRate, demoChannels);
        source = Renderer::fromBuffer (demo, demoSampleRate);
    }

    const auto bundle = options.plugin != juce::File() ? options.plugin : defaultBundle (options.format);
    juce::String error;
    auto plugin = HostedPlugin::load (options.format, bundle, source.sampleRate, options.blockSize,
                                      source.numChannels, error);

    if (plugin == nullptr)
        return fail (exitFailed, error);

    if (options.state != juce::File())
    {
        juce::MemoryBlock state;

        if (! options.state.existsAsFile() || ! options.state.loadFileAsData (state))
            return fail (exitFailed, "cannot read state " + options.state.getFullPathName());

        if (auto restored = plugin->setState (state); restored.failed())
            return fail (exitFailed, options.state.getFullPathName() + " is " + restored.getErrorMessage());
    }

    for (auto& [id, text] : options.sets)
        if (auto set = plugin->setParameterFromText (id, text); set.failed())
            return fail (exitFailed, set.getErrorMessage());

    plugin->applyPendingChanges();

    if (options.list)
        printParameters (*plugin);

    if (options.saveState != juce::File())
        if (auto saved = writeFileAtomically (options.saveState, plugin->getState()); saved.failed())
            return fail (exitFailed, saved.getErrorMessage());

    if (options.output != juce::File())
    {
        const auto seconds = (double) source.lengthInSamples / source.sampleRate;
        ProgressBar bar ("rendering", ProgressBar::isTerminal() && seconds > progressBarMinimumSeconds);

        const auto rendered = Renderer::render (*plugin, source, options.output, options.bitsPerSample,
                                                [&bar] (double fraction) { bar.update (fraction); });
        bar.clear();

        if (rendered.failed())
            return fail (exitFailed, rendered.getErrorMessage());

        std::printf ("wrote %s (%d ch, %g Hz, %.2f s)\n", options.output.getFullPathName().toRawUTF8(),
                     source.numChannels, source.sampleRate, seconds);
    }

    if (options.snapshot != juce::File())
    {
        juce::String report;

        if (auto snapshot = SnapshotRequest::run (*plugin, source, options.output, options.snapshot, report); snapshot.failed())
            return fail (exitFailed, "snapshot: " + snapshot.getErrorMessage());

        std::printf ("%s\n", report.toRawUTF8());
    }

    return exitOk;
}
