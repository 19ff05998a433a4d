// The VST3 side of the peer benchmark: Sonavex's VST3 build through JUCE's VST3 hosting, with
// the same settings, noise, automation and measurement as the lilv host in bench/lv2. Run it
// through bench/run-peer-benchmark.sh.

#include "CaseRunner.h"
#include "HostedPluginSubject.h"

#include <algorithm>
#include <cstdio>
#include <thread>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    PeerBenchOptions options;
    std::vector<std::string> rest;
    std::string error;

    if (! options.parse (argc, argv, rest, error))
    {
        std::fprintf (stderr, "SonavexVst3PeerBench: %s\n", error.c_str());
        return 2;
    }

    juce::File bundle (SONAVEX_DEFAULT_VST3_BUNDLE);

    for (size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] == "--sonavex-bundle" && i + 1 < rest.size())
        {
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (rest[++i]);
        }
        else if (rest[i] == "--help" || rest[i] == "-h")
        {
            std::printf ("SonavexVst3PeerBench [options]\n"
                         "  Sonavex's VST3 through JUCE's hosting, stereo 48 kHz noise through six +6 dB peaks.\n%s"
                         "  --sonavex-bundle DIR  the Sonavex.vst3 bundle (default: this build's)\n",
                         PeerBenchOptions::getUsage());
            return 0;
        }
        else
        {
            std::fprintf (stderr, "SonavexVst3PeerBench: unknown argument %s (--help)\n", rest[i].c_str());
            return 2;
        }
    }

    CaseRunner runner (options);
    const auto maximumBlock = *std::max_element (options.blockSizes.begin(), options.blockSizes.end());

    if (options.wantsSubject ("Sonavex"))
    {
        for (const auto mode : options.modes)
        {
            for (const auto blockSize : options.blockSizes)
            {
                juce::String loadError;
                auto subject = HostedPluginSubject::load (bundle, maximumBlock, loadError);

                if (subject == nullptr)
                {
                    std::fprintf (stderr, "SonavexVst3PeerBench: %s\n", loadError.toRawUTF8());
                    return 1;
                }

                runner.addCase ("Sonavex", "VST3", mode, blockSize, std::move (subject));
            }
        }
    }

    // A host's threads: this one stays the message thread and runs its loop (JUCE's host passes
    // parameter values on to the plug-in's edit controller from there); the blocks are
    // processed on another, as on a host's audio thread.
    std::thread audioThread ([&runner]
    {
        runner.run();
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    audioThread.join();
    return 0;
}
