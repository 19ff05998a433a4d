// Sonavex's LV2 build next to Debian's LV2 equalisers, in one lilv host: see
// bench/run-peer-benchmark.sh, which installs the peers, runs this and prints the table.

#include "CaseRunner.h"
#include "Lv2PeerSubject.h"

#include <algorithm>
#include <cstdio>

namespace
{
    void printUsage()
    {
        std::printf ("SonavexLv2PeerBench [options]\n"
                     "  Sonavex's LV2 build and Debian's LV2 equalisers, stereo 48 kHz noise through six +6 dB peaks.\n%s"
                     "  --sonavex-bundle DIR  the Sonavex.lv2 bundle (default: this build's)\n"
                     "  --sonavex-uri URI     its plug-in URI (default: this build's)\n"
                     "  --list                the plug-ins and their settings\n",
                     PeerBenchOptions::getUsage());
    }
}

// Returns 2 for a bad command line, 1 when a plug-in could not be found or set up, and 0
// otherwise. All cases are gathered first and run together at the end, so a missing peer costs
// only its own rows.
int main (int argc, char** argv)
{
    PeerBenchOptions options;
    std::vector<std::string> rest;
    std::string error;

    if (! options.parse (argc, argv, rest, error))
    {
        std::fprintf (stderr, "SonavexLv2PeerBench: %s\n", error.c_str());
        return 2;
    }

    std::string sonavexBundle = SONAVEX_LV2_BUNDLE, sonavexUri = SONAVEX_LV2_URI;
    bool list = false;

    // These are the arguments parse() handed back. An option that needs a value but comes last
    // fails the i + 1 test and falls through to the unknown-argument error.
    for (size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] == "--sonavex-bundle" && i + 1 < rest.size())   sonavexBundle = rest[++i];
        else if (rest[i] == "--sonavex-uri" && i + 1 < rest.size()) sonavexUri = rest[++i];
        else if (rest[i] == "--list")                               list = true;
        else if (rest[i] == "--help" || rest[i] == "-h")            { printUsage(); return 0; }
        else
        {
            std::fprintf (stderr, "SonavexLv2PeerBench: unknown argument %s (--help)\n", rest[i].c_str());
            return 2;
        }
    }

    auto plugins = Lv2PeerCatalogue::getPeers();
    plugins.insert (plugins.begin(), Lv2PeerCatalogue::makeSonavex (sonavexUri, sonavexBundle));

    // Listing returns before the lilv world is made, so it needs none of the plug-ins installed.
    if (list)
    {
        for (const auto& plugin : plugins)
        {
            std::printf ("%s <%s>: %s\n ", plugin.name.c_str(), plugin.uri.c_str(), plugin.note.c_str());

            for (const auto& [key, value] : plugin.settings)
                std::printf (" %s=%g", key.c_str(), (double) value);

            std::printf ("\n");
        }

        return 0;
    }

    // The world must be declared before the runner: locals are destroyed in reverse order, so the
    // runner goes before the world that its subjects were built with.
    Lv2PeerWorld world;
    CaseRunner runner (options);
    // Every subject is built for the largest block: with sizes 64 and 512, the 64-sample case also
    // gets a maximum of 512. The list must not be empty, since the result of max_element is
    // dereferenced.
    const auto maximumBlock = *std::max_element (options.blockSizes.begin(), options.blockSizes.end());
    int failures = 0;

    for (const auto& plugin : plugins)
    {
        // Filtered before the lookup, so a plug-in that was not asked for is not counted as a
        // failure when it is absent.
        if (! options.wantsSubject (plugin.name))
            continue;

        const auto* lilvPlugin = world.findPlugin (plugin.uri, plugin.bundle);

        if (lilvPlugin == nullptr)
        {
            std::fprintf (stderr, "SonavexLv2PeerBench: %s (%s) is not installed\n", plugin.name.c_str(), plugin.uri.c_str());
            ++failures;
            continue;
        }

        for (const auto mode : options.modes)
        {
            // Type switches are Sonavex's own; the peers run the static and one-band settings.
            if (mode == PeerBenchSchedule::Mode::allAutomated && ! plugin.canSwitchTypes())
                continue;

            for (const auto blockSize : options.blockSizes)
            {
                auto subject = std::make_unique<Lv2PeerSubject> (world, lilvPlugin, plugin, maximumBlock);

                if (! subject->getError().empty())
                {
                    std::fprintf (stderr, "SonavexLv2PeerBench: %s: %s\n", plugin.name.c_str(), subject->getError().c_str());
                    ++failures;
                    // This leaves only the block sizes of this mode. The next mode tries again, so
                    // one plug-in can add several failures; the exit code only tests for zero.
                    break;
                }

                runner.addCase (plugin.name, "LV2", mode, blockSize, std::move (subject));
            }
        }

        // For the table: what the plug-in runs, and whether it counts as a reference.
        std::printf ("peer\t%s\tLV2\t%d\t%s\n", plugin.name.c_str(), plugin.runsSixBands ? 1 : 0, plugin.note.c_str());
    }

    runner.run();
    return failures == 0 ? 0 : 1;
}
