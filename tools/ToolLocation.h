#pragma once

#include <juce_core/juce_core.h>

#include "tools/HostedPlugin.h"

// Where the running tool is and what it finds beside it. The executable's own path comes from
// the system (/proc/self/exe), never from argv[0], which is relative to whatever folder the tool
// was started from, and no build path is compiled in: installed (/usr/bin/sonavex-render) and in
// a build (build/bin/sonavex-render, with build/lib holding links to the built bundles) the
// plug-ins sit in ../lib/vst3 and ../lib/lv2.
class ToolLocation
{
public:
    static juce::File getExecutable();

    // <prefix>/lib/vst3/Sonavex.vst3 or <prefix>/lib/lv2/Sonavex.lv2 for <prefix>/bin/TOOL.
    static juce::File getDefaultBundle (HostedPlugin::Format format);

    // sonavex-snapshot beside the tool (a build), else in <prefix>/libexec/sonavex (installed).
    static juce::File getSnapshotTool();
};
