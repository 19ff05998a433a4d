/*
 * Gives each test its own folder tree, runs the render tool there as a child process and collects
 * what it leaves. A launch goes from start, which expands the markers, builds argv and the
 * environment and spawns the tool, to finish, which waits and reads back stdout and stderr; run
 * does both in one call. The two halves meet only through the pid and two text files in the test's
 * folder, so one launch must be finished before the next one starts.
 */
#include "RenderToolFixture.h"

#include "tools/FilePath.h"

#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

void RenderToolFixture::SetUp()
{
    // createTempFile only picks an unused name; nothing exists on disk until createDirectory.
    folder = juce::File::createTempFile ("-sonavex-render-test");
    ASSERT_TRUE (folder.createDirectory());
    inputs = folder.getChildFile ("inputs");
    outputs = folder.getChildFile ("outputs");
    temporary = folder.getChildFile ("tmp");
    ASSERT_TRUE (inputs.createDirectory());
    ASSERT_TRUE (outputs.createDirectory());
    ASSERT_TRUE (temporary.createDirectory());
}

void RenderToolFixture::TearDown()
{
    // By bytes: JUCE's directory iterator overruns names that are not UTF-8, which tests make.
    std::error_code ignored;
    // The error_code overload does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
}

juce::File RenderToolFixture::getTool()
{
    return juce::File (SONAVEX_RENDER_TOOL);
}

void RenderToolFixture::writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    juce::WavAudioFormat wav;
    write (wav, file, buffer, rate);
}

void RenderToolFixture::write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& buffer,
                               double rate, int bits)
{
    // The writer owns the stream, and the file is complete only once the writer is destroyed at
    // the end of this function. Callers may therefore open the file as soon as this returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

std::unique_ptr<juce::AudioFormatReader> RenderToolFixture::openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The true makes JUCE delete the stream when it cannot open it as WAV; the result is then
    // null, which callers check before use.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
}

juce::AudioBuffer<float> RenderToolFixture::readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

pid_t RenderToolFixture::start (const std::vector<std::string>& arguments, const Launch& launch) const
{
    std::vector<std::string> args { launch.programName.empty() ? getTool().getFullPathName().toStdString() : launch.programName };

    // Expanded byte by byte: only the markers are replaced, the rest stays exactly as given.
    for (auto& a : arguments)
    {
        auto expanded = a;

        // A marker is replaced wherever it stands, not only at the start: "@in/a.wav" becomes the
        // full path of inputs followed by "/a.wav". Searching on from at + 1 steps past the start
        // of the inserted path, so the loop moves forward.
        for (auto [marker, path] : { std::pair { "@in", inputs }, std::pair { "@out", outputs } })
            for (auto at = expanded.find (marker); at != std::string::npos; at = expanded.find (marker, at + 1))
                expanded.replace (at, std::strlen (marker), path.getFullPathName().toStdString());

        args.push_back (expanded);
    }

    // These pointers reach into the strings of args, so args must be complete before this and stay
    // unchanged until the spawn. The same holds for envp and variables below.
    std::vector<char*> argv;

    for (auto& a : args)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    // The environment as it is, with a private TMPDIR and, for a run by name, PATH at the tool.
    std::vector<std::string> variables;

    // The inherited TMPDIR is dropped, not just followed by a second one, because with duplicates
    // the child could still find the old value first. PATH is dropped only for a run by name.
    for (auto** v = environ; *v != nullptr; ++v)
        if (std::strncmp (*v, "TMPDIR=", 7) != 0 && (launch.programName.empty() || std::strncmp (*v, "PATH=", 5) != 0))
            variables.emplace_back (*v);

    variables.push_back ("TMPDIR=" + temporary.getFullPathName().toStdString());

    if (! launch.programName.empty())
        variables.push_back ("PATH=" + getTool().getParentDirectory().getFullPathName().toStdString() + ":/usr/bin:/bin");

    std::vector<char*> envp;

    for (auto& v : variables)
        envp.push_back (v.data());

    envp.push_back (nullptr);

    // The child opens these files as its descriptors 1 and 2. O_TRUNC empties them at every
    // launch, so finish does not read text of an earlier run.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, folder.getChildFile ("stdout.txt").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, folder.getChildFile ("stderr.txt").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (! launch.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np (&actions, launch.workingFolder.c_str());

    pid_t pid = 0;
    // As a shell starts a program found on PATH: the file by its path, argv[0] the bare name.
    const auto started = posix_spawn (&pid, getTool().getFullPathName().toRawUTF8(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // posix_spawn returns the error number itself. EXPECT is used because ASSERT cannot return
    // from a function with a result; finish takes the -1 and leaves exitCode at -1.
    EXPECT_EQ (started, 0) << "cannot start " << argv[0];
    return started == 0 ? pid : -1;
}

ToolRun RenderToolFixture::finish (pid_t pid) const
{
    ToolRun result;
    int status = 0;

    // A normal exit gives its own code, a signal 128 plus its number: SIGTERM, 15, gives 143. The
    // wait has no time limit, so a tool that hangs also hangs the test.
    if (pid > 0 && waitpid (pid, &status, 0) == pid)
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    result.out = folder.getChildFile ("stdout.txt").loadFileAsString();
    result.err = folder.getChildFile ("stderr.txt").loadFileAsString();
    return result;
}

ToolRun RenderToolFixture::run (const std::vector<std::string>& arguments, const Launch& launch) const
{
    return finish (start (arguments, launch));
}

ToolRun RenderToolFixture::runStrings (const juce::StringArray& arguments) const
{
    std::vector<std::string> bytes;

    for (auto& a : arguments)
        bytes.push_back (a.toStdString());

    return run (bytes);
}

juce::StringArray RenderToolFixture::entriesOf (const juce::File& folder)
{
    juce::StringArray names;

    for (auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        names.add (FilePath::toDisplayString (entry.path().filename().string()));

    // The iterator's order is unspecified; sorting, with case counted, lets tests compare whole
    // lists.
    names.sort (false);
    return names;
}

// The output folder must already be empty when the run starts, since any entry counts as left by
// it. Inputs are not checked here.
void RenderToolFixture::expectRefused (const ToolRun& result, int exitCode, const juce::String& message) const
{
    EXPECT_EQ (result.exitCode, exitCode) << result.err;
    EXPECT_TRUE (result.err.startsWith ("sonavex-render: error: ")) << result.err;
    EXPECT_TRUE (result.err.contains (message)) << "expected '" << message << "' in: " << result.err;
    // The trailing newline is trimmed first so that it cannot count as a line of its own.
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.out.isEmpty()) << result.out;
    EXPECT_TRUE (outputFiles().isEmpty()) << outputFiles().joinIntoString (", ");
    EXPECT_TRUE (entriesOf (temporary).isEmpty()) << "left in TMPDIR: " << entriesOf (temporary).joinIntoString (", ");
}
