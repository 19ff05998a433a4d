// What sonavex-render writes and where: an output never replaces a device, a FIFO, a folder,
// one of the run's own inputs or another output of the run; a render appears only when it is
// complete (interrupted or cut short, it leaves nothing); the installed layout finds its
// plug-in from any working folder.

#include "RenderToolFixture.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace
{
    class RenderToolOutputTest : public RenderToolFixture
    {
    protected:
        void SetUp() override
        {
            // Must come first: it creates the inputs folder that the sine is written to. The sine
            // is 4410 frames, a tenth of a second, the length the tests below expect of their
            // outputs.
            RenderToolFixture::SetUp();
            writeWav (inputs.getChildFile ("sine.wav"), HostingTestSupport::makeSine (2, 4410, 1000.0, 44100.0), 44100.0);
        }

        // For system calls made by the test itself; "@in" is expanded only in arguments of the
        // tool.
        std::string in (const char* name) const { return inputs.getChildFile (name).getFullPathName().toStdString(); }

        // Type, size and content of everything under a folder, found with lstat: a FIFO is
        // never opened (that would wait for a writer).
        static std::map<std::string, std::string> fingerprint (const juce::File& root)
        {
            std::map<std::string, std::string> entries;

            for (auto& file : root.findChildFiles (juce::File::findFilesAndDirectories, true))
            {
                // lstat describes a link and not its target, so a link is recorded as a link, and
                // one that leads nowhere still gets an entry.
                struct stat status {};
                const auto path = file.getFullPathName().toStdString();
                ::lstat (path.c_str(), &status);
                auto& entry = entries[file.getRelativePathFrom (root).toStdString()];
                // st_mode holds the type and the permission bits, so a changed permission or a
                // file put in place of a FIFO also shows as a difference.
                entry = std::to_string (status.st_mode) + " " + std::to_string (status.st_size);

                // The type test must stay ahead of loadFileAsData: && stops there for a FIFO or a
                // device, whose reading might not end.
                if (juce::MemoryBlock content; S_ISREG (status.st_mode) && file.loadFileAsData (content))
                    entry += " " + std::to_string (std::hash<std::string> {} (content.toString().toStdString()));
                else if (S_ISLNK (status.st_mode))
                    entry += " -> " + file.getLinkedTarget().getFullPathName().toStdString();
            }

            return entries;
        }

        // A long enough render to catch in the middle: a minute of stereo in blocks of 16.
        juce::File makeLongInput() const
        {
            // 48000 * 60 is 2880000 frames, or 180000 blocks of 16. The truncation test expects
            // this frame count in the tool's message.
            const auto file = inputs.getChildFile ("long.wav");
            writeWav (file, HostingTestSupport::makeSine (2, 48000 * 60, 440.0, 48000.0), 48000.0);
            return file;
        }

        // Waits until the render's temporary file exists beside its target.
        bool waitForTemporaryOutput() const
        {
            // 3000 rounds of 10 ms give the render about 30 seconds to begin before the test gives
            // up.
            for (int i = 0; i < 3000; ++i)
            {
                for (auto& name : outputFiles())
                    if (name.startsWith (".sonavex-"))
                        return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            return false;
        }
    };
}

TEST_F (RenderToolOutputTest, RefusesOutputsItMustNotReplace)
{
    ASSERT_EQ (::mkfifo (in ("fifo").c_str(), 0644), 0);
    ASSERT_EQ (::symlink (in ("fifo").c_str(), in ("link-to-fifo").c_str()), 0);
    ASSERT_EQ (::symlink (in ("sine.wav").c_str(), in ("link-to-sine.wav").c_str()), 0);
    // A hard link has a path of its own and nothing that marks it as a link, so the tool can
    // recognise the input only by the identity of the file, not by comparing or resolving names.
    ASSERT_EQ (::link (in ("sine.wav").c_str(), in ("hard-link-to-sine.wav").c_str()), 0);
    // Nothing named "missing" is ever created, so this link leads nowhere.
    ASSERT_EQ (::symlink (in ("missing").c_str(), in ("link-to-nothing.wav").c_str()), 0);

    // A character device the test may lose: as root a node of its own (root replaced the real
    // /dev/null before), otherwise the real /dev/null, which only root could replace.
    auto device = std::string ("/dev/null");

    if (::geteuid() == 0)
    {
        device = in ("null-device");
        // On Linux, major 1 and minor 3 are the null device. The node lies in inputs, so the
        // fingerprint covers it as well.
        ASSERT_EQ (::mknod (device.c_str(), S_IFCHR | 0666, makedev (1, 3)), 0);
    }

    const auto bundle = juce::File (SONAVEX_DEFAULT_VST3_BUNDLE);
    // The plug-in cases aim at this copy, so a tool that wrongly wrote there would not damage the
    // bundle the other tests use.
    ASSERT_TRUE (bundle.copyDirectoryTo (inputs.getChildFile ("Copy.vst3")));
    const auto library = "@in/Copy.vst3/Contents/x86_64-linux/Sonavex.so";

    ASSERT_TRUE (run ({ "--save-state", "@in/eq.state" }).exitCode == 0);
    // Taken only after every link, device, bundle and state is in place, since each case is
    // compared with it; anything added to inputs later would fail them all.
    const auto before = fingerprint (inputs);

    struct OutputCase { const char* name; std::vector<std::string> arguments; std::string message; };
    // The message fragments name the role a file plays in the run, not just its path. In
    // OutputIsSavedState the two paths differ as text, "@out/x.wav" and "@out/./x.wav", but name
    // one file, so comparing the strings would miss the clash.
    const OutputCase cases[] {
        { "Fifo",                 { "-o", "@in/fifo" },                          "fifo: it is a FIFO, not a regular file" },
        { "FifoForState",         { "--save-state", "@in/fifo" },                "fifo: it is a FIFO, not a regular file" },
        { "LinkToFifo",           { "-o", "@in/link-to-fifo" },                  "link-to-fifo: it is a FIFO, not a regular file" },
        { "LinkToNothing",        { "-o", "@in/link-to-nothing.wav" },           "it is a symbolic link that leads nowhere" },
        { "Folder",               { "--save-state", "@in" },                     "it is a directory" },
        { "Device",               { "-o", device },                              device + ": it is a character device, not a regular file" },
        { "DeviceForState",       { "--save-state", device },                    "it is a character device, not a regular file" },
        { "DeviceForSnapshot",    { "-o", "@out/x.wav", "--snapshot", device },  "it is a character device, not a regular file" },
        { "OutputIsInput",        { "-i", "@in/sine.wav", "-o", "@in/sine.wav" },          "(-o): it is the input audio, which this run reads" },
        { "OutputIsInputByLink",  { "-i", "@in/sine.wav", "-o", "@in/link-to-sine.wav" },  "it is the input audio" },
        { "OutputIsInputByHardLink", { "-i", "@in/sine.wav", "-o", "@in/hard-link-to-sine.wav" }, "it is the input audio" },
        { "SaveStateOntoInput",   { "-i", "@in/sine.wav", "-o", "@out/x.wav", "--save-state", "@in/sine.wav" }, "(--save-state): it is the input audio" },
        { "SaveStateOntoState",   { "--state", "@in/eq.state", "--save-state", "@in/eq.state" }, "it is the state file" },
        { "SnapshotOntoInput",    { "-i", "@in/sine.wav", "-o", "@out/x.wav", "--snapshot", "@in/sine.wav" }, "(--snapshot): it is the input audio" },
        { "OutputIsSnapshot",     { "-o", "@out/x.wav", "--snapshot", "@out/x.wav" },      "-o and --snapshot both name" },
        { "OutputIsSavedState",   { "-o", "@out/x.wav", "--save-state", "@out/./x.wav" },  "-o and --save-state both name" },
        { "OutputIsPluginLibrary",{ "--plugin", "@in/Copy.vst3", "-o", library },          "it lies in the plug-in" },
        { "OutputIsPluginByFile", { "--plugin", library, "-o", library },                  "in the plug-in" },
        { "OutputInPluginBundle", { "--plugin", "@in/Copy.vst3", "--save-state", "@in/Copy.vst3/x.state" }, "it lies in the plug-in" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRefused (run (c.arguments), 1, c.message);
        // expectRefused looks only at the output and temporary folders; this shows that the
        // refused target and everything beside it were left as they were.
        EXPECT_EQ (fingerprint (inputs), before);
    }

    struct stat status {};
    // For a user other than root the device is the real /dev/null, which lies outside inputs and
    // so outside the fingerprint.
    ASSERT_EQ (::lstat (device.c_str(), &status), 0);
    EXPECT_TRUE (S_ISCHR (status.st_mode));
}

TEST_F (RenderToolOutputTest, WritesThroughALinkToARegularFile)
{
    const auto target = outputs.getChildFile ("real.wav");
    // The old content is not audio, so the WAV read below can only come from the new render.
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), outputs.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);

    const auto result = run ({ "-i", "@in/sine.wav", "-o", "@out/link.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // Had the finished render been moved onto the name it was given, the link itself would have
    // been replaced and real.wav would still hold "old".
    EXPECT_TRUE (outputs.getChildFile ("link.wav").isSymbolicLink());

    auto reader = openWav (target);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4410);
    // The exact list also shows that no temporary file stayed behind after the successful run.
    EXPECT_EQ (outputFiles(), juce::StringArray ({ "link.wav", "real.wav" }));
}

TEST_F (RenderToolOutputTest, InterruptedRenderLeavesNoTemporaryFile)
{
    makeLongInput();

    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        // Small blocks make the render slow enough for the signal to arrive while it is still
        // running.
        const auto pid = start ({ "--format", "lv2", "-i", "@in/long.wav", "-o", "@out/x.wav", "--block-size", "16" });
        // The signal is sent only once the temporary file exists; sent earlier, it could end a run
        // that had nothing to remove yet. Each round relies on the one before having left the
        // folder empty.
        ASSERT_TRUE (waitForTemporaryOutput()) << "the render did not start";
        ::kill (pid, signalNumber);

        const auto result = finish (pid);
        // 143 for SIGTERM, 130 for SIGINT and 129 for SIGHUP. finish gives the same number whether
        // the signal ended the tool or the tool exited with that code itself.
        EXPECT_EQ (result.exitCode, 128 + signalNumber) << result.err;
        EXPECT_TRUE (outputFiles().isEmpty()) << outputFiles().joinIntoString (", ");
        EXPECT_TRUE (entriesOf (temporary).isEmpty()) << entriesOf (temporary).joinIntoString (", ");
    }
}

TEST_F (RenderToolOutputTest, InputTruncatedDuringTheRenderFailsIt)
{
    const auto input = makeLongInput();
    // The state saved before the render waits for it: a failed run leaves neither.
    const auto pid = start ({ "-i", "@in/long.wav", "-o", "@out/x.wav", "--save-state", "@out/x.state", "--block-size", "16" });
    ASSERT_TRUE (waitForTemporaryOutput()) << "the render did not start";
    // Leaves 192000 bytes. At 2 channels of 3 bytes a frame is 6 bytes, so fewer than 32000 of the
    // 2880000 frames remain, and the header still claims them all.
    ASSERT_EQ (::truncate (input.getFullPathName().toRawUTF8(), 48000 * 4), 0);

    const auto result = finish (pid);
    // The frame at which the input ended is not fixed, so the text before and after the number is
    // checked separately. expectRefused also shows that neither x.wav nor x.state was left.
    expectRefused (result, 1, "cannot read " + input.getFullPathName() + ": it ended at frame ");
    EXPECT_TRUE (result.err.contains ("of 2880000 (truncated while it was read)")) << result.err;
}

TEST_F (RenderToolOutputTest, FloatOutputCarriesTheFmtExtension)
{
    const auto result = run ({ "-i", "@in/sine.wav", "-o", "@out/x.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // fmt of 18 bytes (floating point, cbSize 0), then a fact chunk with the frame count.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (outputs.getChildFile ("x.wav").loadFileAsData (bytes));
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // The offsets below hold only while the fmt chunk starts at byte 58. Its body then begins at
    // 66, cbSize follows 16 bytes later at 82, and the 18 byte body ends at 84, where fact begins.
    // The fact chunk ends at 96 and a data header at 104, so this check keeps every read inside
    // the block.
    ASSERT_GT (bytes.getSize(), 104u);
    ASSERT_EQ (std::memcmp (b + 58, "fmt ", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 62), 18u);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (b + 66), 3);       // WAVE_FORMAT_IEEE_FLOAT
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (b + 82), 0);       // cbSize
    ASSERT_EQ (std::memcmp (b + 84, "fact", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 92), 4410u);

    auto reader = openWav (outputs.getChildFile ("x.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, 4410);

    // A second reader, independent of JUCE, which has to accept the header without a warning.
    juce::ChildProcess soxi;
    ASSERT_TRUE (soxi.start (juce::StringArray { "soxi", outputs.getChildFile ("x.wav").getFullPathName() })) << "soxi (package sox) is needed";
    const auto report = soxi.readAllProcessOutput();
    EXPECT_TRUE (report.contains ("32-bit Floating Point PCM")) << report;
    EXPECT_FALSE (report.contains ("WARN")) << report;
}

TEST_F (RenderToolOutputTest, FindsItsPluginFromAnyWorkingFolder)
{
    // Run by name from PATH, as an installed tool is: argv[0] says nothing of where it is.
    for (auto* format : { "vst3", "lv2" })
    {
        // The working folders have nothing to do with where the tool lies, so a plug-in path taken
        // relative to any of them would not be found.
        for (const auto& workingFolder : { std::string ("/"), inputs.getFullPathName().toStdString(), std::string ("/var/tmp") })
        {
            SCOPED_TRACE (std::string (format) + " from " + workingFolder);
            // With a program name given, start passes the bare name as argv[0] and puts the tool's
            // folder first on PATH.
            const auto result = run ({ "--format", format, "--list" }, { workingFolder, "sonavex-render" });
            EXPECT_EQ (result.exitCode, 0) << result.err;
            // The listing has exactly 31 lines in both formats; a change to what --list prints
            // must change this number too.
            EXPECT_EQ (juce::StringArray::fromLines (result.out.trimEnd()).size(), 31) << result.out;
        }
    }
}

TEST_F (RenderToolOutputTest, HoldsNoPathOfTheBuild)
{
    juce::MemoryBlock binary;
    ASSERT_TRUE (getTool().loadFileAsData (binary));

    for (auto* path : { SONAVEX_BUILD_TREE, SONAVEX_SOURCE_TREE })
    {
        SCOPED_TRACE (path);
        const auto* begin = static_cast<const char*> (binary.getData());
        const auto* end = begin + binary.getSize();
        // std::search returns end when nothing is found. It works on raw bytes because a binary is
        // full of zeros, at which a string search would stop. The path is searched without its
        // terminating zero, so it is also found as the beginning of a longer path.
        EXPECT_EQ (std::search (begin, end, path, path + std::strlen (path)), end);
    }
}
