#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorCycleSubject.h"

// What each stall benchmark program measures; EditorStallBench.cpp's main() is shared by both.
struct StallBenchSubject
{
    std::unique_ptr<EditorCycleSubject> subject;
    juce::String name;
    std::string module;                  // the module that holds our code
    std::vector<std::string> boundaries; // where the host's call enters our code (ProbeReport)

    /** From the program's arguments after the options; an empty subject and `error` on failure. */
    static StallBenchSubject make (const juce::StringArray& arguments, juce::String& error);
};
