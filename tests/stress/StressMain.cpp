// sonavex-stress: the built VST3 under a hostile host (see StressHost.h).
//
//   SonavexStressHost --module PATH/Sonavex.vst3/Contents/x86_64-linux/Sonavex.so
//                     [--seconds 45] [--seed 1] [--hang-limit-ms 8000] [--pace 16]
//                     [--display :N | --no-editor]
//
// The editor goes on a private Xvfb unless --display names a running server.
//
// Exit codes: 0 passed, 1 a check failed, 2 bad arguments or no plug-in, 3 a thread hung (the
// watchdog printed where); a crash ends the process by its signal after printing where the
// threads were.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "StressHost.h"

int main (int argc, char** argv)
{
    // Before any other Xlib call in the process, the plug-in's included: its editor and this host
    // use X from different threads.
    XInitThreads();

    StressOptions options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto value = [&]() -> const char*
        {
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "stress: %s needs a value\n", argument.c_str());
                std::exit (2);
            }

            return argv[++i];
        };

        if (argument == "--module")             options.modulePath = value();
        else if (argument == "--seconds")       options.seconds = std::atof (value());
        else if (argument == "--seed")          options.seed = (std::uint32_t) std::strtoul (value(), nullptr, 10);
        else if (argument == "--hang-limit-ms") options.hangLimitMs = std::atoi (value());
        else if (argument == "--pace")          options.paceFactor = std::atof (value());
        else if (argument == "--no-editor")     options.withEditor = false;
        else if (argument == "--display")       options.displayName = value();
        else
        {
            std::fprintf (stderr, "stress: unknown argument %s\n", argument.c_str());
            return 2;
        }
    }

    if (options.modulePath.empty() || ! (options.seconds > 0.0) || ! (options.paceFactor > 0.0) || options.hangLimitMs <= 0)
    {
        std::fprintf (stderr, "usage: %s --module Sonavex.so [--seconds S] [--seed N] [--hang-limit-ms MS] [--pace F] [--display :N | --no-editor]\n", argv[0]);
        return 2;
    }

    std::printf ("stress: %s for %.0f s, seed %u\n", options.modulePath.c_str(), options.seconds, options.seed);
    std::fflush (stdout);

    StressHost host (options);
    return host.run();
}
