#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <utility>
#include <vector>

#include "tools/FilePath.h"
#include "tools/HostedPlugin.h"

// The command line of sonavex-render, parsed. parse() checks the form of the arguments only;
// files, parameters and value texts are checked when they are used.
struct RenderOptions
{
    HostedPlugin::Format format = HostedPlugin::Format::vst3;
    FilePath plugin;                                           // empty: the bundle installed with the tool
    std::vector<std::pair<juce::String, juce::String>> sets;   // (ID, value text), in order
    bool list = false;
    bool help = false;
    FilePath input;                                          // empty: the demo signal
    FilePath output;
    FilePath state;
    FilePath saveState;
    FilePath snapshot;                                         // a PNG of the editor after the render
    int bitsPerSample = 32;                                    // 16, 24 or 32 (float)
    int blockSize = 512;

    static constexpr int minBlockSize = 16;

    // Arguments without the program name, as the bytes the system passed (file names need not
    // be UTF-8; other values must be). Fails with a one-line reason.
    static juce::Result parse (const std::vector<std::string>& arguments, RenderOptions& options);

    static juce::String getUsage();
};
