#include "tools/RenderOptions.h"

namespace
{
    bool isUtf8 (const std::string& bytes)
    {
        return juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size());
    }

    juce::String inQuotes (const std::string& bytes)
    {
        return "'" + FilePath::toDisplayString (bytes) + "'";
    }

    // A whole number of at most nine digits: no sign, no spaces, no 2^32 wrap-around.
    bool readCount (const juce::String& text, int& out)
    {
        if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
            return false;

        out = text.getIntValue();
        return true;
    }
}

juce::Result RenderOptions::parse (const std::vector<std::string>& arguments, RenderOptions& options)
{
    options = {};

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        auto option = arguments[i];
        std::string value;
        auto hasInlineValue = false;

        // "--option=value" is the same as "--option value".
        if (option.rfind ("--", 0) == 0 && option.find ('=') != std::string::npos)
        {
            value = option.substr (option.find ('=') + 1);
            option = option.substr (0, option.find ('='));
            hasInlineValue = true;
        }

        const auto name = juce::String (FilePath::toDisplayString (option));

        const auto takeBytes = [&] (std::string& out) -> juce::Result
        {
            if (hasInlineValue)
            {
                out = value;
            }
            else if (i + 1 < arguments.size())
            {
                // "-o --list" is a forgotten file name, not a file called "--list"; such a name
                // can still be given as "./--list" or "--output=--list".
                const auto& next = arguments[i + 1];

                if (next.size() > 1 && next.front() == '-')
                    return juce::Result::fail (name + " needs a value; got the option " + inQuotes (next)
                                               + " (a value that starts with '-' goes as " + name + "=VALUE)");

                out = arguments[++i];
            }
            else
            {
                return juce::Result::fail (name + " needs a value");
            }

            if (out.empty())
                return juce::Result::fail (name + " needs a value");

            return juce::Result::ok();
        };

        const auto takeText = [&] (juce::String& out) -> juce::Result
        {
            std::string bytes;
            auto result = takeBytes (bytes);

            if (result.wasOk() && ! isUtf8 (bytes))
                return juce::Result::fail (name + " " + inQuotes (bytes) + " is not valid UTF-8 text");

            if (result.wasOk())
                out = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

            return result;
        };

        const auto takeFile = [&] (FilePath& out) -> juce::Result
        {
            std::string bytes;
            auto result = takeBytes (bytes);

            if (result.wasOk())
                out = FilePath::fromArgument (bytes);

            return result;
        };

        const auto flag = [&] (bool& out) -> juce::Result
        {
            if (hasInlineValue)
                return juce::Result::fail (name + " takes no value; got " + inQuotes (arguments[i]));

            out = true;
            return juce::Result::ok();
        };

        juce::Result result = juce::Result::ok();

        if (option == "-h" || option == "--help")
        {
            result = flag (options.help);
        }
        else if (option == "--list")
        {
            result = flag (options.list);
        }
        else if (option == "--plugin")
        {
            result = takeFile (options.plugin);
        }
        else if (option == "--format")
        {
            juce::String formatName;
            result = takeText (formatName);

            if (result.wasOk())
            {
                if (formatName.equalsIgnoreCase ("vst3"))
                    options.format = HostedPlugin::Format::vst3;
                else if (formatName.equalsIgnoreCase ("lv2"))
                    options.format = HostedPlugin::Format::lv2;
                else
                    result = juce::Result::fail ("unknown --format '" + formatName + "' (vst3 or lv2)");
            }
        }
        else if (option == "--set")
        {
            juce::String assignment;
            result = takeText (assignment);

            if (result.wasOk())
            {
                const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);

                if (! assignment.containsChar ('=') || id.isEmpty())
                    result = juce::Result::fail ("--set needs ID=TEXT, e.g. --set \"Low Mids-gain=+6 dB\"; got '" + assignment + "'");
                else
                    options.sets.emplace_back (id, text);
            }
        }
        else if (option == "-i" || option == "--input")
        {
            result = takeFile (options.input);
        }
        else if (option == "-o" || option == "--output")
        {
            result = takeFile (options.output);
        }
        else if (option == "--state")
        {
            result = takeFile (options.state);
        }
        else if (option == "--save-state")
        {
            result = takeFile (options.saveState);
        }
        else if (option == "--snapshot")
        {
            result = takeFile (options.snapshot);
        }
        else if (option == "--bits" || option == "--block-size")
        {
            juce::String number;
            result = takeText (number);
            int n = 0;

            if (result.wasOk())
            {
                if (option == "--bits")
                {
                    if (! readCount (number, n) || (n != 16 && n != 24 && n != 32))
                        result = juce::Result::fail ("--bits must be 16, 24 or 32; got '" + number + "'");
                    else
                        options.bitsPerSample = n;
                }
                else
                {
                    if (! readCount (number, n) || n < minBlockSize || n > HostedPlugin::maxBlockSize)
                        result = juce::Result::fail ("--block-size must be a number from " + juce::String (minBlockSize) + " to "
                                                     + juce::String (HostedPlugin::maxBlockSize) + "; got '" + number + "'");
                    else
                        options.blockSize = n;
                }
            }
        }
        else
        {
            result = juce::Result::fail ("unknown argument " + inQuotes (arguments[i]));
        }

        if (result.failed())
            return result;
    }

    if (options.help)
        return juce::Result::ok();

    if (! options.input.isEmpty() && options.output.isEmpty())
        return juce::Result::fail ("--input needs --output FILE");

    if (! options.snapshot.isEmpty() && options.output.isEmpty())
        return juce::Result::fail ("--snapshot needs --output FILE");

    if (options.output.isEmpty() && ! options.list && options.saveState.isEmpty())
        return juce::Result::fail ("nothing to do: give --output FILE, --list or --save-state FILE");

    return juce::Result::ok();
}

juce::String RenderOptions::getUsage()
{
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
