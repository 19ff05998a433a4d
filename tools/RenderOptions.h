#pragma once

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

#include "tools/HostedPlugin.h"

// The command line of sonavex-render, parsed. parse() checks the form of the arguments only;
// files, parameters and value texts are checked when they are used.
struct RenderOptions
{
    HostedPlugin::Format format = HostedPlugin::Format::vst3;
    juce::File plugin;                                         // empty: the built bundle of the format
    std::vector<std::pair<juce::String, juce::String>> sets;   // (ID, value text), in order
    bool list = false;
    bool help = false;
    juce::File input;                                          // empty: the demo signal
    juce::File output;
    juce::File state;
    juce::File saveState;
    juce::File snapshot;                                       // a PNG of the editor after the render
    int bitsPerSample = 32;                                    // 16, 24 or 32 (float)
    int blockSize = 512;

    // Arguments without the program name. Fails with a one-line reason.
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& options);

    static juce::String getUsage();
};
