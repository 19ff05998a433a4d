#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

// The sonavex-render program: loads the plug-in, applies a state and parameter texts, lists,
// saves and renders. Every failure is one line on stderr and a non-zero exit code, and leaves
// no partial output file and every input as it was. Run it on the message thread.
struct RenderCommand
{
    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;    // bad input, parameter, state, file or plug-in
    static constexpr int exitUsage = 2;     // malformed command line

    // A state of ours is a few kilobytes; anything near this size is no state.
    static constexpr juce::int64 maxStateFileBytes = 16 * 1024 * 1024;

    // The arguments without the program name, as the bytes the system passed.
    static int run (const std::vector<std::string>& arguments);
};
