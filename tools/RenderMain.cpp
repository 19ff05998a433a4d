#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/RenderCommand.h"

int main (int argc, char* argv[])
{
    // Hosting needs a message manager; this thread is its message thread.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return RenderCommand::run (arguments);
}
