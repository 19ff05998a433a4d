/*
 * Both lookups start from getExecutable() and build paths relative to it; only the snapshot tool's
 * are checked for existence.
 */
#include "tools/ToolLocation.h"

#include <climits>
#include <unistd.h>

juce::File ToolLocation::getExecutable()
{
    char path[PATH_MAX + 1] {};
    // readlink writes no terminator, so the returned length bounds the string below.
    const auto length = ::readlink ("/proc/self/exe", path, PATH_MAX);

    if (length <= 0)
        return {};

    return juce::File (juce::String::fromUTF8 (path, (int) length));
}

juce::File ToolLocation::getDefaultBundle (HostedPlugin::Format format)
{
    // /usr/bin/TOOL gives /usr/bin, whose sibling is /usr/lib.
    const auto lib = getExecutable().getParentDirectory().getSiblingFile ("lib");
    return format == HostedPlugin::Format::vst3 ? lib.getChildFile ("vst3/Sonavex.vst3") : lib.getChildFile ("lv2/Sonavex.lv2");
}

juce::File ToolLocation::getSnapshotTool()
{
    const auto self = getExecutable();
    const auto sibling = self.getSiblingFile ("sonavex-snapshot");

    if (sibling.existsAsFile())
        return sibling;

    const auto installed = self.getParentDirectory().getSiblingFile ("libexec").getChildFile ("sonavex/sonavex-snapshot");
    // With neither present, this returns the sibling path, so the result can name a missing file.
    return installed.existsAsFile() ? installed : sibling;
}
