#pragma once

#include "tools/HostedPlugin.h"
#include "tools/OutputFile.h"
#include "tools/Renderer.h"

// sonavex-render's side of --snapshot: it cannot show or capture the hosted plug-in's editor (a
// native child window), so it hands the hosted instance's state, its parameter values and the
// rendered input to sonavex-snapshot, built beside it, which paints the editor in its own process
// with the plug-in's code (tools/EditorSnapshot). Call after the render, on the message thread.
class SnapshotRequest
{
public:
    // Writes the picture to `png` (not committed). On success `report` receives the snapshot
    // tool's one-line report.
    static juce::Result run (HostedPlugin& plugin, const Renderer::Source& source,
                             const juce::File& renderedOutput, OutputFile& png, juce::String& report);
};
