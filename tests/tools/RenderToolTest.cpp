// sonavex-render run as a user runs it, as a child process: every refusal is one line on stderr,
// a non-zero exit and no file left behind; a good render changes its input as the settings say.

#include "RenderToolFixture.h"

namespace
{
    // Puts the shared input files in place. The tests and the error table reach them as "@in/...",
    // and find what a run wrote under "@out/..." in the outputs folder.
    class RenderToolTest : public RenderToolFixture
    {
    protected:
        // Googletest calls this before each test, so no test depends on files another one changed.
        void SetUp() override
        {
            // This override hides the fixture's own set-up, so that has to be called by hand, and
            // before the first file goes into inputs.
            RenderToolFixture::SetUp();
            // One second of stereo: 44100 samples a channel. The stereo level checks measure this
            // file; the two below only feed refusals and can be shorter.
            writeWav (inputs.getChildFile ("sine.wav"), HostingTestSupport::makeSine (2, 44100, 1000.0, 44100.0), 44100.0);
            writeWav (inputs.getChildFile ("three.wav"), HostingTestSupport::makeSine (3, 4410, 1000.0, 44100.0), 44100.0);
            writeWav (inputs.getChildFile ("forty.wav"), HostingTestSupport::makeSine (40, 441, 1000.0, 44100.0), 44100.0);
            // The name ends in .wav but the content is plain text, so the InputNotAudio case has
            // to fail on the content.
            inputs.getChildFile ("text.wav").replaceWithText ("not audio\n");

            // A saved state whose XML holds bytes that are no UTF-8 (JUCE's XML reader ran past
            // their end): found by the render-state-file fuzz target.
            juce::File (SONAVEX_FUZZ_REGRESSIONS).getChildFile ("render-state-file/invalid-utf8-in-xml")
                .copyFileTo (inputs.getChildFile ("damaged.state"));
        }
    };

    // One refused command line and what the tool must answer. The test below loops over the table,
    // so a new row needs no further code.
    struct ErrorCase
    {
        const char* name;
        std::vector<const char*> arguments;
        const char* message;     // part of the one line on stderr
        int exitCode;
    };

    // A command line wrong in itself, such as an unknown option, a missing value or a bad --bits
    // number, exits with 2; one that fails on a file, a plug-in or the content of a --set exits
    // with 1. The block sizes 15 and 65537 sit just outside the limits, and the numbers past 2^32
    // are 2^32 + 16 and 2^32 + 512, which would look valid if cut to 32 bits.
    const ErrorCase errorCases[] {
        { "MissingInput",      { "-i", "@in/missing.wav", "-o", "@out/x.wav" },                    "no such file", 1 },
        { "InputNotAudio",     { "-i", "@in/text.wav", "-o", "@out/x.wav" },                       "not a WAV", 1 },
        { "UnknownParameter",  { "--set", "Middle-gain=+3 dB", "-o", "@out/x.wav" },               "unknown parameter 'Middle-gain'", 1 },
        { "GainWithoutNumber", { "--set", "Low Mids-gain=loud", "-o", "@out/x.wav" },              "Low Mids-gain: 'loud' is not a level", 1 },
        { "FrequencyNoNumber", { "--set", "High-frequency=kHz", "-o", "@out/x.wav" },              "High-frequency: 'kHz' is not a frequency", 1 },
        { "QualityNoNumber",   { "--set", "Low-quality=wide", "-o", "@out/x.wav" },                "is not a quality", 1 },
        { "OutputNoNumber",    { "--set", "output=max", "-o", "@out/x.wav" },                      "output: 'max' is not a level", 1 },
        { "UnknownType",       { "--set", "Lowest-type=Bell", "-o", "@out/x.wav" },                "'Bell' is not a filter type", 1 },
        { "UnknownActiveText", { "--set", "High-active=off", "-o", "@out/x.wav" },                 "neither 'active' nor 'bypassed'", 1 },
        { "OutOfRange",        { "--set", "High-frequency=30 kHz", "-o", "@out/x.wav" },           "outside 20 Hz to 20 kHz", 1 },
        { "LateBadSet",        { "--set", "Low-gain=+3 dB", "--set", "Low-gain=+3 dBFS", "-o", "@out/x.wav" }, "unknown unit", 1 },
        { "LayoutLv2Refuses",  { "--format", "lv2", "-i", "@in/three.wav", "-o", "@out/x.wav" },   "does not accept 3-channel audio", 1 },
        { "TooManyChannels",   { "-i", "@in/forty.wav", "-o", "@out/x.wav" },                      "it has 40 channels; at most 32 are supported", 1 },
        { "NoOutputFolder",    { "-o", "@out/missing/x.wav" },                                     "no such directory", 1 },
        { "OutputIsFolder",    { "-o", "@out" },                                                   "is a directory", 1 },
        { "StateNotAState",    { "--state", "@in/sine.wav", "-o", "@out/x.wav" },                  "not a VST3 state", 1 },
        { "StateMissing",      { "--state", "@in/missing.state", "-o", "@out/x.wav" },             "cannot read state", 1 },
        { "StateNotUtf8",      { "--state", "@in/damaged.state", "-o", "@out/x.wav" },             "not a VST3 state", 1 },
        { "SaveStateNowhere",  { "--save-state", "@out/missing/s.state", "-o", "@out/x.wav" },     "no such directory", 1 },
        { "PluginMissing",     { "--plugin", "@in/Nothing.vst3", "-o", "@out/x.wav" },             "plug-in not found", 1 },
        { "PluginNotAPlugin",  { "--plugin", "@in", "-o", "@out/x.wav" },                          "not a loadable VST3 plug-in", 1 },
        { "SetWithoutValue",   { "--set", "Low-gain", "-o", "@out/x.wav" },                        "--set needs ID=TEXT", 2 },
        { "UnknownFormat",     { "--format", "au", "-o", "@out/x.wav" },                           "unknown --format 'au'", 2 },
        { "UnknownOption",     { "--loud", "-o", "@out/x.wav" },                                   "unknown argument '--loud'", 2 },
        { "NothingToDo",       { "--set", "Low-gain=+3 dB" },                                      "nothing to do", 2 },
        { "InputIsAFolder",    { "-i", "@in", "-o", "@out/x.wav" },                                "it is a directory", 1 },
        // Numbers past 2^32 wrapped to 16 bits and a block of 512.
        { "BitsPast2To32",     { "--bits", "4294967312", "-o", "@out/x.wav" },                     "--bits must be 16, 24 or 32; got '4294967312'", 2 },
        { "BitsSigned",        { "--bits", "+16", "-o", "@out/x.wav" },                            "--bits must be", 2 },
        { "BlockPast2To32",    { "--block-size", "4294967808", "-o", "@out/x.wav" },               "--block-size must be a number from 16 to 65536", 2 },
        { "BlockTooLarge",     { "--block-size=65537", "-o", "@out/x.wav" },                       "--block-size must be", 2 },
        { "BlockTooSmall",     { "--block-size", "15", "-o", "@out/x.wav" },                       "--block-size must be", 2 },
        // Flags take no values; a value that looks like an option is a forgotten value.
        { "ListWithValue",     { "--list=no" },                                                    "--list takes no value", 2 },
        { "HelpWithValue",     { "--help=x" },                                                     "--help takes no value", 2 },
        { "OutputIsAnOption",  { "-o", "--list" },                                                 "-o needs a value; got the option '--list'", 2 },
        { "StateIsAnOption",   { "--state", "--list", "-o", "@out/x.wav" },                        "--state needs a value", 2 },
    };
}

// SetUp runs once for the whole table, so the rows share one set of input files and run in table
// order.
TEST_F (RenderToolTest, RefusesBadInputWithOneLineAndNoOutputFile)
{
    for (auto& c : errorCases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments;

        for (auto* a : c.arguments)
            arguments.add (a);

        expectRefused (runStrings (arguments), c.exitCode, c.message);
    }
}

// Puts the same boost through both plug-in formats and takes the gain as output level minus input
// level, so no reference file is needed.
TEST_F (RenderToolTest, RendersAsTheSettingsSay)
{
    // The band is centred on the 1 kHz test tone, so the tone gets the full +12 dB. Off the centre
    // the gain would be lower and the check below would fail.
    const juce::StringArray boost { "--set", "Low Mids-frequency=1 kHz", "--set", "Low Mids-gain=+12 dB" };

    for (auto* format : { "vst3", "lv2" })
    {
        SCOPED_TRACE (format);
        auto arguments = boost;
        arguments.addArray ({ "--format", format, "-i", "@in/sine.wav", "-o", "@out/boosted.wav" });

        const auto result = runStrings (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.isEmpty()) << result.err;

        auto inputReader = openWav (inputs.getChildFile ("sine.wav"));
        auto outputReader = openWav (outputs.getChildFile ("boosted.wav"));
        ASSERT_NE (outputReader, nullptr);
        EXPECT_EQ (outputReader->sampleRate, 44100.0);
        EXPECT_EQ (outputReader->numChannels, 2u);
        EXPECT_EQ (outputReader->lengthInSamples, inputReader->lengthInSamples);

        const auto input = readAll (*inputReader);
        const auto output = readAll (*outputReader);
        // Only the second half is measured, which leaves out the filter's settling at the start.
        // Here that is samples 22050 to 44099, exactly 500 periods of 44.1 samples, so no cut
        // period skews the RMS.
        const auto start = input.getNumSamples() / 2, length = input.getNumSamples() - start;

        // A gain is a difference of levels in dB; each channel has to land between 11.9 and 12.1
        // by itself.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (HostingTestSupport::rmsDb (output, channel, start, length)
                             - HostingTestSupport::rmsDb (input, channel, start, length), 12.0, 0.1);

        // Comparing the whole list also catches a temporary file left beside the result.
        EXPECT_EQ (outputFiles(), juce::StringArray ("boosted.wav"));
    }
}

// The input is 22050 Hz mono, unlike the 44100 Hz stereo sine and the 48000 Hz stereo demo, so a
// fixed rate or channel count in the tool would show.
TEST_F (RenderToolTest, ReadsWavAiffAndFlacAtTheirOwnRateAndChannels)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    // The pairs hold plain pointers, so the three format objects above must outlive the loop.
    const std::pair<juce::AudioFormat*, const char*> formats[] { { &wav, "in.wav" }, { &aiff, "in.aiff" }, { &flac, "in.flac" } };

    const auto input = HostingTestSupport::makeSine (1, 11025, 1000.0, 22050.0);

    for (auto& [format, name] : formats)
    {
        SCOPED_TRACE (name);
        write (*format, inputs.getChildFile (name), input, 22050.0);

        const auto result = runStrings ({ "--set", "Low Mids-frequency=1 kHz", "--set", "Low Mids-gain=+12 dB",
                                   "-i", juce::String ("@in/") + name, "-o", "@out/mono.wav" });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        auto reader = openWav (outputs.getChildFile ("mono.wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 22050.0);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->lengthInSamples, input.getNumSamples());

        const auto output = readAll (*reader);
        // The length of 11025 is odd, so the division gives start 5512 and length 5513, about 250
        // periods of 22.05 samples.
        const auto start = input.getNumSamples() / 2, length = input.getNumSamples() - start;
        EXPECT_NEAR (HostingTestSupport::rmsDb (output, 0, start, length) - HostingTestSupport::rmsDb (input, 0, start, length),
                     12.0, 0.1);
    }
}

// The first run renders with --set texts and saves the state; the second gets only that state
// file. The listing then shows that the values came back, and the audio that they took effect.
TEST_F (RenderToolTest, SavedStateRendersLikeTheSettingsItWasSavedWith)
{
    const auto withSets = runStrings ({ "--set", "Low Mids-frequency=1 kHz", "--set", "Low Mids-gain=-6 dB",
                                 "--set", "output=-3 dB", "--set", "Lowest-type=1st High Pass",
                                 "--save-state", "@out/eq.state", "-i", "@in/sine.wav", "-o", "@out/sets.wav" });
    ASSERT_EQ (withSets.exitCode, 0) << withSets.err;

    const auto fromState = runStrings ({ "--state", "@out/eq.state", "--list", "-i", "@in/sine.wav", "-o", "@out/state.wav" });
    ASSERT_EQ (fromState.exitCode, 0) << fromState.err;
    // The listing pads names to 21 characters and prints gains with one decimal, so the -6 dB set
    // above reads -6.0 dB here.
    EXPECT_TRUE (fromState.out.contains ("Low Mids-gain        -6.0 dB")) << fromState.out;
    EXPECT_TRUE (fromState.out.contains ("output               -3.0 dB")) << fromState.out;
    EXPECT_TRUE (fromState.out.contains ("Lowest-type          1st High Pass")) << fromState.out;

    auto a = openWav (outputs.getChildFile ("sets.wav"));
    auto b = openWav (outputs.getChildFile ("state.wav"));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const auto expected = readAll (*a);
    const auto actual = readAll (*b);
    // Has to hold before the loop, which indexes both buffers by the length of actual.
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    // Exact equality, with no tolerance: equal settings must give equal samples. ASSERT stops at
    // the first difference instead of reporting up to 88200 of them.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << channel << ", " << i;

    // The peak's -6 dB at the tone and the -3 dB output; the 20 Hz high pass leaves 1 kHz alone.
    auto inputReader = openWav (inputs.getChildFile ("sine.wav"));
    const auto input = readAll (*inputReader);
    const auto start = input.getNumSamples() / 2, length = input.getNumSamples() - start;
    EXPECT_NEAR (HostingTestSupport::rmsDb (actual, 0, start, length) - HostingTestSupport::rmsDb (input, 0, start, length),
                 -9.0, 0.1);
}

// Without -i the tool renders a demo signal of its own. The bypassed band shows that the listing
// follows --set and not just the defaults.
TEST_F (RenderToolTest, ListsEveryParameterAndRendersTheDemo)
{
    const auto result = runStrings ({ "--list", "--set", "High-active=bypassed", "-o", "@out/demo.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    // ASSERT, since the checks below pick lines by position: 0 to 30 are parameters, 31 is the
    // "wrote" line.
    ASSERT_EQ (lines.size(), 32) << result.out;   // 31 parameters and the "wrote" line
    EXPECT_EQ (lines[0], "output               0.0 dB");
    EXPECT_EQ (lines[25], "High-active          bypassed");
    EXPECT_TRUE (lines[31].startsWith ("wrote ")) << lines[31];

    auto demo = openWav (outputs.getChildFile ("demo.wav"));
    ASSERT_NE (demo, nullptr);
    EXPECT_EQ (demo->sampleRate, 48000.0);
    EXPECT_EQ (demo->numChannels, 2u);
    EXPECT_EQ (demo->lengthInSamples, 300000);
    // No --bits was given, so this pins floating point as the default sample format.
    EXPECT_TRUE (demo->usesFloatingPointData);
}
