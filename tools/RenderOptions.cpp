#include "tools/RenderOptions.h"

namespace
{
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& options)
{
    options = {};

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto option = arguments[i];
        juce::String value;
        auto hasInlineValue = false;

        // "--option=value" is the same as "--option value".
        if (option.startsWith ("--") && option.containsChar ('='))
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        const auto takeValue = [&] (juce::String& out) -> juce::Result
        {
            if (hasInlineValue)
                out = value;
            else if (i + 1 < arguments.size())
                out = arguments[++i];
            else
                return juce::Result::fail (option + " needs a value");

            if (out.isEmpty())
                return juce::Result::fail (option + " needs a value");

            return juce::Result::ok();
        };

        const auto takeFile = [&] (juce::File& out) -> juce::Result
        {
            juce::String path;
            auto result = takeValue (path);

            if (result.wasOk())
                out = fileFromArgument (path);

            return result;
        };

        juce::Result result = juce::Result::ok();

        if (option == "-h" || option == "--help")
        {
            options.help = true;
        }
        else if (option == "--list")
        {
            options.list = true;
        }
        else if (option == "--plugin")
        {
            result = takeFile (options.plugin);
        }
        else if (option == "--format")
        {
            juce::String name;
            result = takeValue (name);

            if (result.wasOk())
            {
                if (name.equalsIgnoreCase ("vst3"))
                    options.format = HostedPlugin::Format::vst3;
                else if (name.equalsIgnoreCase ("lv2"))
                    options.format = HostedPlugin::Format::lv2;
                else
                    result = juce::Result::fail ("unknown --format '" + name + "' (vst3 or lv2)");
            }
        }
        else if (option == "--set")
        {
            juce::String assignment;
            result = takeValue (assignment);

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
            result = takeValue (number);

            if (result.wasOk())
            {
                const auto n = number.getIntValue();
                const auto isNumber = number.containsOnly ("0123456789");

                if (option == "--bits")
                {
                    if (! isNumber || (n != 16 && n != 24 && n != 32))
                        result = juce::Result::fail ("--bits must be 16, 24 or 32; got '" + number + "'");
                    else
                        options.bitsPerSample = n;
                }
                else
                {
                    if (! isNumber || n < 16 || n > 65536)
                        result = juce::Result::fail ("--block-size must be a number from 16 to 65536; got '" + number + "'");
                    else
                        options.blockSize = n;
                }
            }
        }
        else
        {
            result = juce::Result::fail ("unknown argument '" + arguments[i] + "'");
        }

        if (result.failed())
            return result;
    }

    if (options.help)
        return juce::Result::ok();

    if (options.input != juce::File() && options.output == juce::File())
        return juce::Result::fail ("--input needs --output FILE");

    if (options.snapshot != juce::File() && options.output == juce::File())
        return juce::Result::fail ("--snapshot needs --output FILE");

    if (options.output == juce::File() && ! options.list && options.saveState == juce::File())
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
           "  --plugin PATH         the plug-in bundle (default: the one installed with this tool,\n"
           "                        else the one this build made)\n"
           "  --format vst3|lv2     how to load it (default: vst3)\n"
           "  --bits 16|24|32       output sample format (default: 32, floating point)\n"
           "  --block-size N        samples per processed block (default: 512)\n"
           "\n"
           "Parameter IDs: output, and for each band Lowest, Low, Low Mids, High Mids, High, Highest:\n"
           "<band>-type, -frequency, -quality, -gain, -active. Frequencies read \"440\", \"440 Hz\",\n"
           "\"8k\" or \"8 kHz\"; gains \"+6\" or \"+6 dB\"; quality a plain number.\n";
}
