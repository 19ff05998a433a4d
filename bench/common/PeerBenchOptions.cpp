/*
 * Turns the command line into the benchmark's settings and answers which modes and plug-ins they
 * select. parse walks the arguments once, overwriting the defaults and handing what it does not
 * know to the calling program; wants and wantsSubject then test the result, so they belong after
 * it. When parse fails, options read before the bad one keep their new values.
 */
#include "PeerBenchOptions.h"

#include <algorithm>
#include <sstream>

namespace
{
    // Empty items are dropped, so "512,,64" gives 512 and 64, and "," gives an empty list, which
    // parse turns down at its end.
    std::vector<std::string> splitList (const std::string& text)
    {
        std::vector<std::string> items;
        std::stringstream stream (text);

        for (std::string item; std::getline (stream, item, ',');)
            if (! item.empty())
                items.push_back (item);

        return items;
    }
}

const char* PeerBenchOptions::getUsage()
{
    return "  --reps N              repetitions per case (median reported; default 15)\n"
           "  --seconds S           seconds of audio per case and repetition (default 0.5)\n"
           "  --warmup S            seconds of audio processed before measuring (default 0.1)\n"
           "  --blocks 512,64       block sizes\n"
           "  --modes static,one,all  settings: static, one band automated, all automated + type switches\n"
           "  --cpu N               the core the measuring thread is pinned to (default: the last one)\n"
           "  --only TEXT           only the plug-ins whose name contains TEXT\n"
           "  --callgrind           count instructions: run under valgrind --tool=callgrind\n"
           "                        --collect-atstart=no; one dump per case\n"
           "  --callgrind-seconds S seconds of audio counted per case (default 0.25)\n";
}

bool PeerBenchOptions::parse (int argc, char** argv, std::vector<std::string>& rest, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // A new option with a value must be named here and in the chain below: missing here, it
        // would land in rest; missing there, its value would be swallowed without effect.
        const auto takesValue = arg == "--reps" || arg == "--seconds" || arg == "--warmup" || arg == "--blocks"
                             || arg == "--modes" || arg == "--cpu" || arg == "--only" || arg == "--callgrind-seconds";

        if (arg == "--callgrind")
        {
            callgrind = true;
            continue;
        }

        if (! takesValue)
        {
            rest.push_back (arg);
            continue;
        }

        if (i + 1 >= argc)
        {
            error = arg + " needs a value";
            return false;
        }

        const std::string value = argv[++i];

        // stoi and stod throw when the text does not start with a number or the number is out of
        // range; the catch below turns both into an error message.
        try
        {
            if (arg == "--reps")                   repetitions = std::max (1, std::stoi (value));
            else if (arg == "--seconds")           secondsPerRepetition = std::stod (value);
            else if (arg == "--warmup")            warmUpSeconds = std::stod (value);
            else if (arg == "--cpu")               cpu = std::stoi (value);
            else if (arg == "--only")              only = value;
            else if (arg == "--callgrind-seconds") callgrindSeconds = std::stod (value);
            else if (arg == "--blocks")
            {
                // The list replaces the defaults rather than adding to them, and of two --blocks
                // the last one counts. Duplicates within a list stay.
                blockSizes.clear();

                for (const auto& item : splitList (value))
                {
                    const auto size = std::stoi (item);

                    // The upper limit also keeps a block well inside the runner's 48000 samples of
                    // noise, which it must fit into whole.
                    if (size < 1 || size > 8192)
                    {
                        error = "block sizes are 1 to 8192";
                        return false;
                    }

                    blockSizes.push_back (size);
                }
            }
            else if (arg == "--modes")
            {
                modes.clear();

                for (const auto& item : splitList (value))
                {
                    const auto mode = PeerBenchSchedule::findMode (item);

                    if (! mode)
                    {
                        error = "unknown mode " + item + " (static, one, all)";
                        return false;
                    }

                    modes.push_back (*mode);
                }
            }
        }
        catch (const std::exception&)
        {
            error = "bad value for " + arg + ": " + value;
            return false;
        }
    }

    if (blockSizes.empty() || modes.empty())
    {
        error = "no block sizes or no modes";
        return false;
    }

    return true;
}

bool PeerBenchOptions::wants (PeerBenchSchedule::Mode mode) const
{
    return std::find (modes.begin(), modes.end(), mode) != modes.end();
}

bool PeerBenchOptions::wantsSubject (const std::string& name) const
{
    // Case matters, and any part of the name will do: "nave" finds "Sonavex".
    return only.empty() || name.find (only) != std::string::npos;
}
