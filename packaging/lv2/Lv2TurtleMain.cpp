// Writes manifest.ttl, dsp.ttl and ui.ttl of Sonavex.lv2 into a bundle folder, at build time:
//   SonavexLv2Turtle <bundle-dir> <uri> <binary-name> <version>

#include <juce_audio_processors/juce_audio_processors.h>
#include <iostream>

#include "engine/SonavexAudioProcessor.h"
#include "packaging/lv2/Lv2TurtleWriter.h"

// Checks the arguments, builds a real processor, generates the three texts and writes them. Exits
// with 2 for a wrong argument count, 1 for a folder or file that can't be written, 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: SonavexLv2Turtle <bundle-dir> <uri> <binary-name> <version>\n";
        return 2;
    }

    // Declared before the processor so that JUCE is running while the processor is built and is
    // shut down only after its destruction.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    SonavexAudioProcessor processor;

    const Lv2TurtleWriter::Identity identity { argv[2], argv[3], processor.getName(),
                                               SONAVEX_MAKER_NAME, SONAVEX_MAKER_EMAIL, SONAVEX_MAKER_WEBSITE, argv[4] };
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! bundle.createDirectory())
    {
        std::cerr << "cannot create " << bundle.getFullPathName() << "\n";
        return 1;
    }

    // All three texts exist before the first file is written.
    const std::pair<const char*, juce::String> files[] { { "manifest.ttl", Lv2TurtleWriter::manifest (identity) },
                                                         { "dsp.ttl", Lv2TurtleWriter::plugin (identity, processor) },
                                                         { "ui.ttl", Lv2TurtleWriter::ui (identity) } };

    for (const auto& [name, text] : files)
    {
        // UTF-8 without a byte order mark, with "\n" line ends on whichever platform runs the
        // build.
        if (! bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
        {
            std::cerr << "cannot write " << name << " in " << bundle.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
