// What sonavex-render reads from outside, hostile or merely unusual: audio files whose headers
// claim what their files cannot hold, state files that are no state, names that are not UTF-8.
// Every refusal is one line naming the file and the reason, before any reader sees the bytes.

#include "HostileAudioFiles.h"
#include "RenderToolFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using RenderToolInputTest = RenderToolFixture;

    // Plain POSIX calls take the path as bytes, so a name that is not UTF-8 reaches the disk
    // unchanged, which a juce::File would not ensure.
    void writeBytes (const std::string& path, const void* data, size_t size)
    {
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0) << path;
        ASSERT_EQ (::write (fd, data, size), (ssize_t) size);
        ::close (fd);
    }

    // Follows symbolic links and wants at least one byte, so an output that was created but never
    // written does not pass.
    bool existsAsRegularFile (const std::string& path)
    {
        struct stat status {};
        return ::stat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode) && status.st_size > 0;
    }
}

TEST_F (RenderToolInputTest, RefusesHostileAudioFilesBeforeAnyReaderSeesThem)
{
    // The ASSERTs in this loop end the whole test at the first case that cannot be set up, while a
    // failed EXPECT lets the remaining cases run.
    for (auto& c : HostileAudioFiles::make())
    {
        SCOPED_TRACE (c.name);
        const auto file = inputs.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto result = run ({ "-i", "@in/" + std::string (c.name), "-o", "@out/x.wav" });
        // The tool receives the path that "@in" expands to, so the message must hold that full
        // path and not the marker.
        expectRefused (result, 1, "cannot read " + file.getFullPathName() + ": ");
        // expectRefused checks the beginning of the message; this ties the refusal to the defect
        // of this very case, so a file turned away for another reason fails.
        EXPECT_TRUE (result.err.contains (c.problem)) << result.err;
    }
}

TEST_F (RenderToolInputTest, SnapshotToolRefusesChannelCountsItCannotAllocate)
{
    const auto snapshotTool = getTool().getSiblingFile ("sonavex-snapshot");
    ASSERT_TRUE (snapshotTool.existsAsFile());

    for (auto& c : HostileAudioFiles::make())
    {
        // Only the cases whose expected problem speaks of channels are run here; the others belong
        // to the render tool's test above.
        if (! c.problem.contains ("channels"))
            continue;

        SCOPED_TRACE (c.name);
        const auto file = inputs.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        juce::ChildProcess child;
        // This helper is started directly and not through start, so the "@in" and "@out" markers
        // would not be expanded and full paths are given.
        ASSERT_TRUE (child.start ({ snapshotTool.getFullPathName(), "--input", file.getFullPathName(),
                                    "--png", outputs.getChildFile ("x.png").getFullPathName() }));
        // Reading goes on until the child closes its output, so the pipe cannot fill up and block
        // it; the wait after it then only collects the exit.
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        EXPECT_EQ (child.getExitCode(), 1u) << output;
        EXPECT_TRUE (output.contains ("cannot read " + file.getFullPathName() + ": " + c.problem)) << output;
        EXPECT_TRUE (outputFiles().isEmpty()) << outputFiles().joinIntoString (", ");
    }
}

TEST_F (RenderToolInputTest, SnapshotToolTakesHostileStatesAsNoState)
{
    // The helper reads a state file itself when it is run on its own: each hostile state the
    // render tool refuses must leave it painting the defaults, not spinning in JUCE's XML reader
    // (a processing instruction inside an element) or allocating what a forged size names.
    const auto snapshotTool = getTool().getSiblingFile ("sonavex-snapshot");
    ASSERT_TRUE (snapshotTool.existsAsFile());
    // The audio input is well formed, so that the state file is the only hostile thing in each
    // run.
    const auto wav = HostileAudioFiles::makeWav (2, 4800);
    ASSERT_TRUE (inputs.getChildFile ("in.wav").replaceWithData (wav.getData(), wav.getSize()));
    const auto states = juce::File (SONAVEX_FUZZ_REGRESSIONS).getChildFile ("render-state-file")
                            .findChildFiles (juce::File::findFiles, false);
    // With an empty or misplaced folder the loop below would run no case and the test would pass
    // without testing anything.
    ASSERT_FALSE (states.isEmpty());

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.getFileName());
        const auto png = outputs.getChildFile ("x.png");
        juce::ChildProcess child;
        ASSERT_TRUE (child.start ({ snapshotTool.getFullPathName(), "--input", inputs.getChildFile ("in.wav").getFullPathName(),
                                    "--png", png.getFullPathName(), "--state", state.getFullPathName() }));
        // Here the wait comes before the output is read: reading first would block for as long as
        // a spinning helper runs, and the 30 second limit would never apply.
        const auto finished = child.waitForProcessToFinish (30000);

        // The helper is killed before the ASSERT below, because that returns from the test at once
        // and would leave the process running.
        if (! finished)
            child.kill();

        ASSERT_TRUE (finished) << "still running after 30 s";
        EXPECT_EQ (child.getExitCode(), 0u) << child.readAllProcessOutput();
        EXPECT_GT (png.getSize(), 0);
        // Removed so that the size check of the next state cannot pass on the picture of this one.
        png.deleteFile();
    }
}

TEST_F (RenderToolInputTest, OpensTheFileNamedByItsBytes)
{
    // A Latin-1 name crashed the tool (a heap overflow in the UTF-8 conversion) or lost its
    // byte ("Bj\xf6rn.wav" became "Bjrn.wav: no such file").
    const std::string input = inputs.getFullPathName().toStdString() + "/Voil\xe0 - the final mix.wav";
    // A hex escape in a C++ literal takes in every hex digit that follows. The letters after these
    // escapes are r and a space, which end them; a letter from a to f there would become part of
    // the escape.
    const std::string output = outputs.getFullPathName().toStdString() + "/Bj\xf6rn \xc0 la carte.wav";
    const std::string saved = outputs.getFullPathName().toStdString() + "/r\xe9glages.state";
    const auto wav = HostileAudioFiles::makeWav (2, 4800);
    writeBytes (input, wav.getData(), wav.getSize());

    // The paths are passed whole instead of with markers, and start copies their bytes unchanged.
    // One run covers three such names: the input, the output and the saved state.
    const auto rendered = run ({ "-i", input, "-o", output, "--save-state", saved, "--set", "Low-gain=+3 dB" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;
    EXPECT_TRUE (existsAsRegularFile (output));
    EXPECT_TRUE (existsAsRegularFile (saved));
    // In its messages the tool shows a byte that is not UTF-8 as four visible characters, a
    // backslash, x and two hex digits, hence the doubled backslash in this literal.
    EXPECT_TRUE (rendered.out.contains ("Bj\\xf6rn \\xc0 la carte.wav")) << rendered.out;

    const auto restored = run ({ "--state", saved, "--list" });
    ASSERT_EQ (restored.exitCode, 0) << restored.err;
    // The +3 dB set in the first run comes back as 3.0 dB, so the state was really written to, and
    // read from, the file with the unusual name.
    EXPECT_TRUE (restored.out.contains ("Low-gain             3.0 dB")) << restored.out;

    // expectRefused wants an empty output folder, so the files of the successful run must go
    // before the refusals below. They are removed by their bytes too.
    ASSERT_EQ (::unlink (output.c_str()), 0);
    ASSERT_EQ (::unlink (saved.c_str()), 0);
    ASSERT_EQ (::unlink (input.c_str()), 0);

    expectRefused (run ({ "-i", "@in/Bj\xf6rn.wav", "-o", "@out/x.wav" }), 1, "Bj\\xf6rn.wav: no such file");
    // The exit code is 2 here because the bad byte is in the value of an option; the refusals that
    // concern files and paths give 1.
    expectRefused (run ({ "--set", "Low-gain=+3 dB\xe0", "-o", "@out/x.wav" }), 2, "is not valid UTF-8 text");

    // Names that go through JUCE's hosting or to the snapshot helper as text must be UTF-8.
    expectRefused (run ({ "--plugin", "@in/Sonav\xe9x.vst3", "-o", "@out/x.wav" }), 1, "Sonav\\xe9x.vst3: plug-in paths must be valid UTF-8");
    // The same kind of output name was accepted above; it is the added --snapshot that makes the
    // tool refuse it.
    expectRefused (run ({ "-o", "@out/Bj\xf6rn.wav", "--snapshot", "@out/x.png" }), 1, "--snapshot needs the names of its picture and of the output in UTF-8");
}

TEST_F (RenderToolInputTest, RefusesStateFilesThatAreNoStateOfOurs)
{
    // A state of today's LV2, and forged copies of it: JUCE's base64 size before its '.' was
    // allocated as it stood, and the Turtle reader recursed once per nested blank node.
    const auto saved = run ({ "--format", "lv2", "--save-state", "@in/good.ttl" });
    ASSERT_EQ (saved.exitCode, 0) << saved.err;
    const auto good = inputs.getChildFile ("good.ttl").loadFileAsString();
    // Cuts out the text between the opening quote after StateString> and the next quote, which is
    // the block size, a '.' and the encoded data.
    const auto stateString = good.fromFirstOccurrenceOf ("StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (stateString.contains (".")) << good;
    const auto withStateString = [&] (const juce::String& replacement) { return good.replace (stateString, replacement); };

    // Only the number before the first '.' is changed: a string "120.abc" would become "-1.abc".
    // The rest of the file stays valid, so the size alone must cause the refusal.
    inputs.getChildFile ("minus-one.ttl").replaceWithText (withStateString ("-1." + stateString.fromFirstOccurrenceOf (".", false, false)));
    // Twenty nines are more than 18446744073709551615, the largest unsigned 64-bit value, so the
    // size cannot be held in any ordinary integer.
    inputs.getChildFile ("huge.ttl").replaceWithText (withStateString ("99999999999999999999." + stateString.fromFirstOccurrenceOf (".", false, false)));

    // Reopens the end of the good state: its last "] ." becomes "] ;" and one more predicate,
    // whose value is the nest built below. As many brackets are closed as opened, so the depth is
    // the only unusual thing. The nest adds 100000 * 10 + 100000 * 2 = 1200000 bytes, far below
    // the limit of 16777216, so size is not what it is refused for.
    std::string nested = good.upToLastOccurrenceOf ("] .", false, false).toStdString() + "] ;\n\t<urn:x> ";

    for (int i = 0; i < 100000; ++i)
        nested += "[ <urn:x> ";

    nested += "1";

    for (int i = 0; i < 100000; ++i)
        nested += " ]";

    nested += " .\n";
    ASSERT_TRUE (inputs.getChildFile ("nested.ttl").replaceWithData (nested.data(), nested.size()));

    // Nothing ever writes to this FIFO. A tool that simply opened it for reading would wait for a
    // writer, and finish would wait with it.
    ASSERT_EQ (::mkfifo (inputs.getChildFile ("fifo.state").getFullPathName().toRawUTF8(), 0644), 0);
    const auto large = inputs.getChildFile ("large.state").getFullPathName().toStdString();
    const auto fd = ::open (large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (fd, 0);
    // 2147483648 is 2 to the power 31, one more than a signed 32-bit integer holds and 128 times
    // the limit the tool names, so a size kept in an int would turn negative.
    ASSERT_EQ (::ftruncate (fd, (off_t) 2147483648LL), 0);   // sparse: no disk used
    ::close (fd);

    struct StateCase { const char* name; std::vector<std::string> arguments; const char* message; };
    const StateCase cases[] {
        { "EndlessDevice",      { "--state", "/dev/zero" },                 "cannot read state /dev/zero: it is a character device, not a regular file" },
        { "Fifo",               { "--state", "@in/fifo.state" },            "fifo.state: it is a FIFO, not a regular file" },
        { "Folder",             { "--state", "@in" },                       "it is a directory" },
        { "TwoGiB",             { "--state", "@in/large.state" },           "large.state: it is 2147483648 bytes; a state file is at most 16777216" },
        { "NegativeBlockSize",  { "--format", "lv2", "--state", "@in/minus-one.ttl" }, "minus-one.ttl is not an LV2 state of this plug-in" },
        { "HugeBlockSize",      { "--format", "lv2", "--state", "@in/huge.ttl" },      "huge.ttl is not an LV2 state of this plug-in" },
        { "NestedBlankNodes",   { "--format", "lv2", "--state", "@in/nested.ttl" },    "nested.ttl is not an LV2 state of this plug-in" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Copied because the table is const. Every case gets the same output, and expectRefused
        // then shows that it was not created.
        auto arguments = c.arguments;
        arguments.insert (arguments.end(), { "-o", "@out/x.wav" });
        expectRefused (run (arguments), 1, c.message);
    }

    // The good state still loads.
    const auto restored = run ({ "--format", "lv2", "--state", "@in/good.ttl", "--list" });
    EXPECT_EQ (restored.exitCode, 0) << restored.err;
}

TEST (HostileAudioFiles, AreTheAudioFileFuzzTargetsRegressionInputs)
{
    // SONAVEX_WRITE_FUZZ_REGRESSIONS=1 writes them after a change to the cases.
    const auto folder = juce::File (SONAVEX_FUZZ_REGRESSIONS).getChildFile ("render-audio-file");
    // Unset, or with any value but "1", the variable leaves the stored files alone and the test
    // only compares.
    const auto rewrite = juce::SystemStats::getEnvironmentVariable ("SONAVEX_WRITE_FUZZ_REGRESSIONS", {}) == "1";

    for (auto& c : HostileAudioFiles::make())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);

        if (rewrite)
        {
            ASSERT_TRUE (folder.createDirectory() && file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        }

        juce::MemoryBlock stored;
        // The files are read back even after a rewrite, so both ways end in the same comparison.
        // It goes from cases to files: a stored file that no case names is not looked at.
        ASSERT_TRUE (file.loadFileAsData (stored)) << "missing: " << file.getFullPathName();
        EXPECT_EQ (stored, c.bytes) << file.getFullPathName() << " differs from its case (SONAVEX_WRITE_FUZZ_REGRESSIONS=1 rewrites it)";
    }
}

TEST_F (RenderToolInputTest, Reads64BitFloatWav)
{
    // JUCE's WAV reader takes this format and reads it as silence; the tool reads it itself.
    constexpr int frames = 22050, channels = 2;
    const auto sine = HostingTestSupport::makeSine (channels, frames, 1000.0, 44100.0);
    juce::MemoryOutputStream wav;
    // 22050 frames of 2 channels at 8 bytes a sample are 352800 bytes.
    const auto dataBytes = frames * channels * 8;
    wav.write ("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk with its
    // header, 8 for the data header and the samples, 352836 in all.
    wav.writeInt (4 + 24 + 8 + dataBytes);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    // Format 3 is IEEE floating point; with the 64 bits a sample given below it makes the samples
    // doubles. A frame is then 16 bytes and a second 705600.
    wav.writeShort (3);
    wav.writeShort (channels);
    wav.writeInt (44100);
    wav.writeInt (44100 * channels * 8);
    wav.writeShort (channels * 8);
    wav.writeShort (64);
    wav.write ("data", 4);
    wav.writeInt (dataBytes);

    // WAV data is interleaved, so the channels must be the inner loop.
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < channels; ++channel)
            wav.writeDouble ((double) sine.getSample (channel, i));

    ASSERT_TRUE (inputs.getChildFile ("double.wav").replaceWithData (wav.getData(), wav.getDataSize()));

    // The band is put on the sine's own 1 kHz, where its whole +12 dB gain applies. If the input
    // were read as silence the output level could not come out 12 dB higher.
    const auto result = run ({ "-i", "@in/double.wav", "-o", "@out/x.wav", "--set", "Low Mids-frequency=1 kHz",
                               "--set", "Low Mids-gain=+12 dB" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    auto reader = openWav (outputs.getChildFile ("x.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, frames);
    const auto output = readAll (*reader);

    // Only the second half, from frame 11025 on, is measured, so the settling of the filter at the
    // start does not count. Comparing with the source makes the sine's own level drop out.
    for (int channel = 0; channel < channels; ++channel)
        EXPECT_NEAR (HostingTestSupport::rmsDb (output, channel, frames / 2, frames / 2)
                         - HostingTestSupport::rmsDb (sine, channel, frames / 2, frames / 2), 12.0, 0.1);
}
