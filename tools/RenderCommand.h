#pragma once

#include <juce_core/juce_core.h>

// The sonavex-render program: loads the plug-in, applies a state and parameter texts, lists,
// saves and renders. Every failure is one line on stderr and a non-zero exit code, and leaves
// no partial output file. Run it on the message thread.
struct RenderCommand
{
    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;    // bad input, parameter, state, file or plug-in
    static constexpr int exitUsage = 2;     // malformed command line

    static int run (const juce::StringArray& arguments);
};
