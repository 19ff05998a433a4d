/*
 * Walks the argument bytes with an ArgumentCursor and looks each option up in one table, whose row
 * names the function that takes its value. Those functions read from the same cursor and fill the
 * matching field of RenderOptions; the first failure ends the parse and becomes its result. Rules
 * that span several options are checked after the last argument, so they do not depend on the
 * order on the command line. A new option needs a row in the table and its own lines in the usage
 * text.
 */
#include "tools/RenderOptions.h"

#include "tools/ArgumentCursor.h"

namespace
{
    // A whole number of at most nine digits: no sign, no spaces, no 2^32 wrap-around.
    bool readCount (const juce::String& text, int& out)
    {
        // Nine digits reach at most 999999999, which fits an int. Leading zeros count towards the
        // length: "000000016" reads as 16, while "0000000016" is refused. The digits are checked
        // before the conversion because getIntValue() alone would read "12x" as 12 and an empty
        // text as 0.
        if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
            return false;

        out = text.getIntValue();
        return true;
    }

    // The field is a template argument, so each use becomes a plain function with the signature
    // the option table stores, without a wrapper for each flag.
    template <bool RenderOptions::*member>
    juce::Result takeFlag (ArgumentCursor& cursor, RenderOptions& options)
    {
        return cursor.takeFlag (options.*member);
    }

    template <FilePath RenderOptions::*member>
    juce::Result takeFile (ArgumentCursor& cursor, RenderOptions& options)
    {
        return cursor.takeFile (options.*member);
    }

    // Case is ignored, so "VST3" is accepted. An unknown name leaves options.format as it was.
    juce::Result takeFormat (ArgumentCursor& cursor, RenderOptions& options)
    {
        juce::String formatName;

        if (auto taken = cursor.takeText (formatName); taken.failed())
            return taken;

        if (formatName.equalsIgnoreCase ("vst3"))
            options.format = HostedPlugin::Format::vst3;
        else if (formatName.equalsIgnoreCase ("lv2"))
            options.format = HostedPlugin::Format::lv2;
        else
            return juce::Result::fail ("unknown --format '" + formatName + "' (vst3 or lv2)");

        return juce::Result::ok();
    }

    juce::Result takeAssignment (ArgumentCursor& cursor, RenderOptions& options)
    {
        juce::String assignment;

        if (auto taken = cursor.takeText (assignment); taken.failed())
            return taken;

        // Splits at the first '=', so the value may hold more of them: "a=b=c" gives the ID "a"
        // and the text "b=c". Only the ID is trimmed; the text keeps its spaces.
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);

        // The '=' needs its own test: without one, upToFirstOccurrenceOf() returns the whole
        // argument, and a bare "output" would pass as an ID with an empty text. An empty text
        // after the '=' is accepted here.
        if (! assignment.containsChar ('=') || id.isEmpty())
            return juce::Result::fail ("--set needs ID=TEXT, e.g. --set \"Low Mids-gain=+6 dB\"; got '" + assignment + "'");

        // Appended rather than looked up, so an ID given twice stays in the list twice, in
        // command-line order.
        options.sets.emplace_back (id, text);
        return juce::Result::ok();
    }

    // A count within the option's rule, which the failure states.
    juce::Result takeCount (ArgumentCursor& cursor, int& out, bool (*isAllowed) (int), const juce::String& rule)
    {
        juce::String number;
        int n = 0;

        if (auto taken = cursor.takeText (number); taken.failed())
            return taken;

        // The order matters: isAllowed() sees n only after readCount() has set it. With
        // --block-size 8 the digits are fine, but 8 is below the minimum of 16, so the rule is
        // returned with "got '8'". On failure the option keeps its earlier value.
        if (! readCount (number, n) || ! isAllowed (n))
            return juce::Result::fail (rule + "; got '" + number + "'");

        out = n;
        return juce::Result::ok();
    }

    // Zero passes readCount(), so these two predicates are what keeps it out.
    bool isOutputBits (int n) { return n == 16 || n == 24 || n == 32; }
    bool isBlockSize (int n) { return n >= RenderOptions::minBlockSize && n <= HostedPlugin::maxBlockSize; }

    juce::Result takeBits (ArgumentCursor& cursor, RenderOptions& options)
    {
        return takeCount (cursor, options.bitsPerSample, isOutputBits, "--bits must be 16, 24 or 32");
    }

    juce::Result takeBlockSize (ArgumentCursor& cursor, RenderOptions& options)
    {
        return takeCount (cursor, options.blockSize, isBlockSize,
                          "--block-size must be a number from " + juce::String (RenderOptions::minBlockSize) + " to "
                              + juce::String (HostedPlugin::maxBlockSize));
    }

    // Every option with the rule that takes its value into the options.
    struct OptionRule
    {
        const char* shortName; // nullptr: none
        const char* longName;
        juce::Result (*take) (ArgumentCursor&, RenderOptions&);
    };

    // The first matching row wins. The names are all distinct, so the rows may stand in any order.
    const OptionRule optionRules[] = {
        { "-h", "--help", takeFlag<&RenderOptions::help> },
        { nullptr, "--list", takeFlag<&RenderOptions::list> },
        { nullptr, "--plugin", takeFile<&RenderOptions::plugin> },
        { nullptr, "--format", takeFormat },
        { nullptr, "--set", takeAssignment },
        { "-i", "--input", takeFile<&RenderOptions::input> },
        { "-o", "--output", takeFile<&RenderOptions::output> },
        { nullptr, "--state", takeFile<&RenderOptions::state> },
        { nullptr, "--save-state", takeFile<&RenderOptions::saveState> },
        { nullptr, "--snapshot", takeFile<&RenderOptions::snapshot> },
        { nullptr, "--bits", takeBits },
        { nullptr, "--block-size", takeBlockSize },
    };

    juce::Result takeOption (ArgumentCursor& cursor, RenderOptions& options)
    {
        const auto& option = cursor.getOption();

        // Names are compared whole and with case, so an abbreviation such as "--out" matches no
        // row and ends as an unknown argument.
        for (auto& rule : optionRules)
            if ((rule.shortName != nullptr && option == rule.shortName) || option == rule.longName)
                return rule.take (cursor, options);

        return juce::Result::fail ("unknown argument " + cursor.getQuotedArgument());
    }

    // The options that only make sense with others.
    juce::Result checkCombination (const RenderOptions& options)
    {
        // Comes first so that --help alone is not refused as "nothing to do". A malformed argument
        // elsewhere on the line still fails, because every argument has been taken before this
        // check.
        if (options.help)
            return juce::Result::ok();

        // --list does not lift this rule: "--input a.wav --list" is refused although --list alone
        // is enough.
        if (! options.input.isEmpty() && options.output.isEmpty())
            return juce::Result::fail ("--input needs --output FILE");

        if (! options.snapshot.isEmpty() && options.output.isEmpty())
            return juce::Result::fail ("--snapshot needs --output FILE");

        // --set, --state and the other settings produce nothing by themselves, so one of the three
        // actions has to be present.
        if (options.output.isEmpty() && ! options.list && options.saveState.isEmpty())
            return juce::Result::fail ("nothing to do: give --output FILE, --list or --save-state FILE");

        return juce::Result::ok();
    }
}

juce::Result RenderOptions::parse (const std::vector<std::string>& arguments, RenderOptions& options)
{
    // Starts from the defaults, so an object used before carries nothing over. After a failure it
    // holds whatever was taken before the failing argument and is not meant to be used.
    options = {};

    for (ArgumentCursor cursor (arguments); cursor.next();)
        if (auto taken = takeOption (cursor, options); taken.failed())
            return taken;

    return checkCombination (options);
}

juce::String RenderOptions::getUsage()
{
    // Defaults and limits are written out as text here, whereas takeBlockSize() builds its message
    // from the constants. Changing a default, minBlockSize or HostedPlugin::maxBlockSize means
    // changing this text too.
    return "Usage: sonavex-render [options] -o OUTPUT.wav\n"
           "Renders audio through the Sonavex plug-in, loaded as a host loads it.\n"
           "\n"
           "  -i, --input FILE      WAV, AIFF or FLAC input (default: a built-in demo of pink noise\n"
           "                        and a sweep, 6.25 s, stereo, 48 kHz)\n"
           "  -o, --output FILE     WAV output at the input's rate and channel count\n"
           "  --set ID=TEXT         set a parameter from its text (repeatable), e.g.\n"
           "                        \"Low Mids-gain=+6 dB\" \"High-frequency=8 kHz\"\n"
           "                        \"Lowest-type=High Pass\" \"High-active=bypassed\" \"output=-3 dB\"\n"
           "  --list                print every parameter with its current text\n"
           "  --state FILE          load a state saved with --save-state (same --format)\n"
           "  --save-state FILE     save the state, after the --set options have taken effect\n"
           "  --snapshot FILE.png   after the render, a picture of the editor at its stored size\n"
           "                        with the spectra of the rendered audio, curves and handles\n"
           "  --plugin PATH         the plug-in bundle (default: ../lib/vst3/Sonavex.vst3 or\n"
           "                        ../lib/lv2/Sonavex.lv2 from the folder this tool is in)\n"
           "  --format vst3|lv2     how to load it (default: vst3)\n"
           "  --bits 16|24|32       output sample format (default: 32, floating point)\n"
           "  --block-size N        samples per processed block, 16 to 65536 (default: 512)\n"
           "\n"
           "Parameter IDs: output, and for each band Lowest, Low, Low Mids, High Mids, High, Highest:\n"
           "<band>-type, -frequency, -quality, -gain, -active. Frequencies read \"440\", \"440 Hz\",\n"
           "\"8k\" or \"8 kHz\"; gains \"+6\" or \"+6 dB\"; quality a plain number.\n"
           "\n"
           "Inputs are regular files: 8- to 32-bit PCM or 32- and 64-bit floating-point WAV (RF64 too),\n"
           "AIFF or AIFC, FLAC; at most 32 channels; a header that claims more audio than its file holds is\n"
           "refused. Outputs replace only regular files (a link is followed) and never one of the\n"
           "run's inputs; they appear when the run has succeeded, and an interrupted run removes them.\n";
}
