#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/NoDefaultDisplay.h"
#include "tools/RenderCommand.h"

int main (int argc, char* argv[])
{
    keepOffTheDefaultDisplay();

    // Hosting needs a message manager; this thread is its message thread.
    const juce::ScopedJuceInitialiser_GUI juce;

    // The arguments stay bytes: file names on Linux need not be UTF-8.
    return RenderCommand::run (std::vector<std::string> (argv + 1, argv + argc));
}
