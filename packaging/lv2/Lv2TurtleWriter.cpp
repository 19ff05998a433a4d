/*
 * Builds the bundle's Turtle as plain strings. The manifest names the plug-in and its UI and
 * points to the two other files; plugin() does the main work. It asks Lv2ControlPortTable for the
 * control ports, writes their groups, then the plug-in itself with one text per port, joined into
 * a single lv2:port list. The helpers in the anonymous namespace each return a fragment, so
 * punctuation between fragments is split between them and their callers.
 */
#include "packaging/lv2/Lv2TurtleWriter.h"

#include <cstdio>

#include "packaging/lv2/Lv2ControlPortTable.h"
#include "packaging/lv2/Lv2PortLayout.h"

namespace
{
    // Heads dsp.ttl only; manifest() and ui() declare their own few prefixes. A new term in
    // plugin() or its helpers needs its prefix here, or the file no longer parses.
    const char* const prefixes =
        "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
        "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
        "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
        "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

    // Backslashes go first: the other way round, the backslash just put before a quote would be
    // doubled and the quote would end the literal. So a"b becomes "a\"b".
    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    // Used both where a group is defined and where a port or the plug-in refers to it, which keeps
    // the two spellings identical.
    juce::String groupUri (const juce::String& pluginUri, const juce::String& groupId)
    {
        return "<" + pluginUri + "#" + groupId + ">";
    }

    // Returns the inside of one port's brackets, without the brackets themselves; plugin() adds
    // those when it joins the ports.
    juce::String controlPort (const Lv2ControlPortTable::Port& port, std::uint32_t index, const juce::String& pluginUri)
    {
        using Kind = Lv2ControlPortTable::Kind;
        juce::String t;
        t << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          << "\t\tlv2:index " << (int) index << " ;\n"
          << "\t\tlv2:symbol " << quoted (port.symbol) << " ;\n"
          << "\t\tlv2:name " << quoted (port.name) << " ;\n";

        if (port.groupId.isNotEmpty())
            t << "\t\tpg:group " << groupUri (pluginUri, port.groupId) << " ;\n";

        // The maximum ends without " ;" because it may be the last property; each kind below that
        // adds more begins with the separator.
        t << "\t\tlv2:default " << Lv2TurtleWriter::number (port.defaultValue) << " ;\n"
          << "\t\tlv2:minimum " << Lv2TurtleWriter::number (port.minimum) << " ;\n"
          << "\t\tlv2:maximum " << Lv2TurtleWriter::number (port.maximum);

        switch (port.kind)
        {
            case Kind::frequency:
                t << " ;\n\t\tunits:unit units:hz ;\n\t\tlv2:portProperty pprops:logarithmic";
                break;
            case Kind::gain:
            case Kind::output:
                t << " ;\n\t\tunits:unit units:db";
                break;
            case Kind::active:
                t << " ;\n\t\tlv2:portProperty lv2:toggled";
                break;
            case Kind::type:
                // The scale point's value is its position in the list, so the order of the labels
                // fixes what the port's numbers mean: two labels get the values 0 and 1. The first
                // opens the object list, later ones continue it with a comma.
                t << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint";

                for (int i = 0; i < port.scalePoints.size(); ++i)
                    t << (i == 0 ? " [\n" : " , [\n")
                      << "\t\t\trdfs:label " << quoted (port.scalePoints[i]) << " ;\n"
                      << "\t\t\trdf:value " << i << "\n\t\t]";
                break;
            case Kind::quality:
                break;
        }

        return t + "\n";
    }

    // Symbols and names count from 1 while channels count from 0: input channel 0 gives
    // audio_in_1, designated left, and channel 1 gives audio_in_2, designated right.
    juce::String audioPort (bool isInput, std::uint32_t channel, std::uint32_t index, const juce::String& pluginUri)
    {
        const auto direction = isInput ? juce::String ("in") : juce::String ("out");
        juce::String t;
        t << "\t\ta lv2:" << (isInput ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
          << "\t\tlv2:index " << (int) index << " ;\n"
          << "\t\tlv2:symbol \"audio_" << direction << "_" << (int) channel + 1 << "\" ;\n"
          << "\t\tlv2:name \"Audio " << (isInput ? "In " : "Out ") << (int) channel + 1 << "\" ;\n"
          << "\t\tpg:group " << groupUri (pluginUri, isInput ? "input" : "output") << " ;\n"
          << "\t\tlv2:designation pg:" << (channel == 0 ? "left" : "right") << "\n";
        return t;
    }

    // The groups: stereo in and out, the output gain's and one per band, in the parameters' order.
    juce::String groups (const juce::String& pluginUri, const std::vector<Lv2ControlPortTable::Port>& ports)
    {
        juce::String t;
        t << groupUri (pluginUri, "input") << "\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:symbol \"audio_in\" ;\n\tlv2:name \"Input\" .\n\n"
          << groupUri (pluginUri, "output") << "\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:symbol \"audio_out\" ;\n\tlv2:name \"Output\" .\n\n";

        // Several ports can share a group, but its definition is written once, at the first port
        // that names it and with that port's group name. Ports without a group are skipped.
        juce::StringArray groupsWritten;

        for (const auto& port : ports)
        {
            if (port.groupId.isEmpty() || groupsWritten.contains (port.groupId))
                continue;

            groupsWritten.add (port.groupId);
            t << groupUri (pluginUri, port.groupId) << "\n\ta pg:Group ;\n"
              << "\tlv2:symbol " << quoted (port.groupId) << " ;\n"
              << "\tlv2:name " << quoted (port.groupName) << " .\n\n";
        }

        return t;
    }

    // The host may leave this port unconnected (connectionOptional); the value is declared as a
    // whole number of frames.
    juce::String latencyPort()
    {
        juce::String t;
        t << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
          << "\t\tlv2:index " << (int) Lv2PortLayout::latency << " ;\n"
          << "\t\tlv2:symbol \"latency\" ;\n"
          << "\t\tlv2:name \"Latency\" ;\n"
          << "\t\tlv2:designation lv2:latency ;\n"
          << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprops:notOnGUI ;\n"
          << "\t\tunits:unit units:frame\n";
        return t;
    }
}

// Nine significant digits are enough to tell any two floats apart: 0.1f is written as 0.100000001,
// and 1 stays "1". The longest such text, with sign and exponent, fits the buffer easily.
juce::String Lv2TurtleWriter::number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return juce::String (text);
}

// The UI's descriptor in Lv2UiEntry.cpp appends the same "#ui" to SONAVEX_LV2_URI. A host matches
// the two strings, so both must change together, and the URI given to the generator must equal
// that macro.
juce::String Lv2TurtleWriter::uiUri (const Identity& identity)
{
    return identity.uri + "#ui";
}

juce::String Lv2TurtleWriter::manifest (const Identity& identity)
{
    juce::String t;
    t << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << "<" << identity.uri << ">\n"
      << "\ta lv2:Plugin ;\n"
      << "\tlv2:binary <" << identity.binaryName << "> ;\n"
      << "\tui:ui <" << uiUri (identity) << "> ;\n"
      << "\trdfs:seeAlso <dsp.ttl> .\n\n"
      // The editor, in the same module as the plug-in: it reaches the processor through
      // instance-access and shares the module's JUCE and message thread.
      << "<" << uiUri (identity) << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tui:binary <" << identity.binaryName << "> ;\n"
      << "\trdfs:seeAlso <ui.ttl> .\n";
    return t;
}

// The required features mirror what the UI's instantiate refuses to run without, the parent window
// and the instance; the extension data lists the interfaces its descriptor returns.
juce::String Lv2TurtleWriter::ui (const Identity& identity)
{
    juce::String t;
    t << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << "<" << uiUri (identity) << ">\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
    return t;
}

juce::String Lv2TurtleWriter::plugin (const Identity& identity, juce::AudioProcessor& processor)
{
    using namespace Lv2PortLayout;

    const auto ports = Lv2ControlPortTable::describe (processor);
    jassert (ports.size() == numControls);
    // Split at the dots, "1.4.2" gives minorVersion 4 and microVersion 2; the leading number
    // appears only in doap:revision. A part that is absent reads as an empty string and so becomes
    // 0.
    const auto version = juce::StringArray::fromTokens (identity.version, ".", {});

    juce::String t;
    t << prefixes << "\n";

    t << groups (identity.uri, ports);

    t << "<" << identity.uri << ">\n"
      << "\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;\n"
      << "\tdoap:name " << quoted (identity.name) << " ;\n"
      << "\tlv2:minorVersion " << version[1].getIntValue() << " ;\n"
      << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
      << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n"
      << "\t\tfoaf:name " << quoted (identity.makerName) << " ;\n"
      << "\t\tfoaf:homepage <" << identity.makerWebsite << "> ;\n"
      << "\t\tfoaf:mbox <mailto:" << identity.makerEmail << ">\n\t] ;\n"
      << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (identity.version) << "\n\t] ;\n"
      << "\tlv2:requiredFeature urid:map ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options ;\n"
      << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tpg:mainInput " << groupUri (identity.uri, "input") << " ;\n"
      << "\tpg:mainOutput " << groupUri (identity.uri, "output") << " ;\n"
      << "\tlv2:port [\n";

    // The texts are collected in the order inputs, outputs, controls, latency, but a host goes by
    // the lv2:index inside each, which comes from the constants of Lv2PortLayout.
    juce::StringArray portTexts;

    for (std::uint32_t c = 0; c < numAudioChannels; ++c)
        portTexts.add (audioPort (true, c, firstAudioInput + c, identity.uri));

    for (std::uint32_t c = 0; c < numAudioChannels; ++c)
        portTexts.add (audioPort (false, c, firstAudioOutput + c, identity.uri));

    for (std::uint32_t i = 0; i < (std::uint32_t) ports.size(); ++i)
        portTexts.add (controlPort (ports[i], firstControl + i, identity.uri));

    portTexts.add (latencyPort());

    // The opening bracket was written with lv2:port above; the separator closes one port and opens
    // the next, and the last bracket ends the whole plug-in statement.
    t << portTexts.joinIntoString ("\t] , [\n") << "\t] .\n";
    return t;
}
