#include "tools/HostedPlugin.h"

#include "tools/ParameterValueText.h"

#include <cstdlib>
#include <regex>

namespace
{
    using Kind = ParameterCatalogue::Kind;

    bool isContinuous (Kind kind)
    {
        return kind != Kind::type && kind != Kind::active;
    }

    // The folders JUCE's LV2 format always loads, ~/.lv2 aside.
    const char* const systemLv2Folders[] { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" };

    bool isSystemLv2Folder (const juce::File& folder)
    {
        for (auto* system : systemLv2Folders)
            if (folder.getLinkedTarget() == juce::File (system).getLinkedTarget())
                return true;

        return false;
    }

    // The URI of the first plug-in a bundle's manifest declares ("<uri> a lv2:Plugin").
    juce::String readLv2PluginUri (const juce::File& bundle)
    {
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString().toStdString();
        const std::regex declaration (R"(<([^>\s]+)>\s*a\s+lv2:Plugin\b)");
        std::smatch match;
        return std::regex_search (manifest, match, declaration) ? juce::String (match[1].str()) : juce::String();
    }

    juce::File findSystemCopy (const juce::String& uri, const juce::File& bundle)
    {
        const auto declaration = "<" + uri + ">";

        for (auto* folder : systemLv2Folders)
            for (auto& other : juce::File (folder).findChildFiles (juce::File::findDirectories, false, "*.lv2"))
                if (other.getLinkedTarget() != bundle.getLinkedTarget()
                    && other.getChildFile ("manifest.ttl").loadFileAsString().contains (declaration))
                    return other;

        return {};
    }

    juce::AudioChannelSet channelSetFor (int numChannels)
    {
        auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        return set.isDisabled() ? juce::AudioChannelSet::discreteChannels (numChannels) : set;
    }
}

HostedPlugin::HostedPlugin (Format f, int block, int channels)
    : format (f), blockSize (block), numChannels (channels), silence (channels, block)
{
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
    pluginFormat.reset();

    if (lv2SearchFolder != juce::File())
        lv2SearchFolder.deleteRecursively (false);
}

juce::String HostedPlugin::getFormatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (Format format, const juce::File& bundle, double sampleRate,
                                                  int blockSize, int numChannels, juce::String& error)
{
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin (format, blockSize, numChannels));
    error = plugin->instantiate (bundle, sampleRate);

    if (error.isNotEmpty())
        return nullptr;

    return plugin;
}

juce::String HostedPlugin::findDescription (const juce::File& bundle, juce::PluginDescription& description)
{
    juce::OwnedArray<juce::PluginDescription> types;

    if (format == Format::vst3)
    {
        // juce::VST3PluginFormat takes a Linux bundle by its folder path.
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        pluginFormat->findAllTypesForFile (types, bundle.getFullPathName());
    }
    else
    {
        const auto uri = readLv2PluginUri (bundle);

        if (uri.isEmpty())
            return bundle.getFullPathName() + " is not a loadable LV2 plug-in (no plug-in in its manifest.ttl)";

        // JUCE's LV2 host reads no LV2_PATH. Its format object loads ~/.lv2 and the system LV2
        // folders when it is made, and lilv keeps the first bundle it meets for a URI, so an
        // installed copy would silently stand in for the bundle asked for. An empty HOME keeps
        // ~/.lv2 out; a copy in a system folder is an error. The bundle itself comes in through
        // a private folder holding just a link to it, searched with searchPathsForPlugins.
        if (auto shadow = findSystemCopy (uri, bundle); shadow != juce::File())
            return "another copy of " + uri + " in " + shadow.getFullPathName()
                   + " would be loaded instead of " + bundle.getFullPathName();

        lv2SearchFolder = juce::File::createTempFile ("-sonavex-lv2");
        const auto isInSystemFolder = isSystemLv2Folder (bundle.getParentDirectory());

        if (! lv2SearchFolder.createDirectory()
            || (! isInSystemFolder && ! bundle.createSymbolicLink (lv2SearchFolder.getChildFile (bundle.getFileName()), true)))
            return "cannot prepare a search folder for the LV2 bundle in " + lv2SearchFolder.getParentDirectory().getFullPathName();

        const auto* home = std::getenv ("HOME");
        const std::string savedHome (home != nullptr ? home : "");
        setenv ("HOME", lv2SearchFolder.getFullPathName().toRawUTF8(), 1);
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();

        if (home != nullptr)
            setenv ("HOME", savedHome.c_str(), 1);
        else
            unsetenv ("HOME");

        lv2->searchPathsForPlugins (juce::FileSearchPath (lv2SearchFolder.getFullPathName()), false, false);
        lv2->findAllTypesForFile (types, uri);
        pluginFormat = std::move (lv2);
    }

    if (types.isEmpty())
        return bundle.getFullPathName() + " is not a loadable " + getFormatName (format) + " plug-in";

    description = *types.getFirst();
    return {};
}

juce::String HostedPlugin::instantiate (const juce::File& path, double rate)
{
    sampleRate = rate;

    if (! path.exists())
        return "plug-in not found: " + path.getFullPathName();

    // A path inside a bundle (its .so, say) stands for the bundle.
    auto bundle = path;

    for (auto f = path; f != f.getParentDirectory(); f = f.getParentDirectory())
    {
        if (f.isDirectory() && f.hasFileExtension (format == Format::vst3 ? "vst3" : "lv2"))
        {
            bundle = f;
            break;
        }
    }

    if (! bundle.isDirectory())
        return path.getFullPathName() + " is not a " + getFormatName (format) + " bundle folder";

    juce::PluginDescription description;

    if (auto error = findDescription (bundle, description); error.isNotEmpty())
        return error;

    juce::String error;
    instance = pluginFormat->createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        return "cannot instantiate " + bundle.getFullPathName() + (error.isNotEmpty() ? ": " + error : juce::String());

    // JUCE 7.0.5 maps a discrete channel set to VST3 speaker bits with a 64-bit shift that
    // overflows past about 37 channels: such a layout is "accepted" and then crashes the
    // wrapper's processing. Nothing above 32 channels is offered to either format.
    if (numChannels < 1 || numChannels > maxChannels)
        return "the " + getFormatName (format) + " plug-in does not accept " + juce::String (numChannels)
               + "-channel audio";

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (numChannels));
    layout.outputBuses.add (channelSetFor (numChannels));

    if (! instance->setBusesLayout (layout)
        || instance->getTotalNumInputChannels() != numChannels
        || instance->getTotalNumOutputChannels() != numChannels)
        return "the " + getFormatName (format) + " plug-in does not accept " + juce::String (numChannels)
               + "-channel audio";

    if (auto mapped = mapParameters(); mapped.failed())
        return mapped.getErrorMessage();

    instance->setNonRealtime (true);
    instance->prepareToPlay (sampleRate, blockSize);
    return {};
}

juce::String HostedPlugin::getHostIdFor (const juce::String& id) const
{
    return format == Format::vst3 ? ParameterCatalogue::getVst3ParameterID (id)
                                  : ParameterCatalogue::getLv2PortSymbol (id);
}

juce::Result HostedPlugin::mapParameters()
{
    // The hosted parameters are matched by the IDs each JUCE wrapper derives from our string IDs,
    // not by names or positions: every band has a "Gain", "Frequency", ..., the VST3 wrapper
    // appends parameters of its own, and the LV2 host orders parameters by URI.
    //   VST3: getParameterID() is the decimal VST3 ParamID, which the wrapper makes from the
    //         string ID's hash; a hash clash among our 31 IDs would fail the lookup below.
    //   LV2:  getParameterID() is "sym:" + the control port's symbol, made from the string ID.
    std::map<juce::String, juce::AudioProcessorParameter*> byHostId;

    for (auto* parameter : instance->getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            auto hostId = hosted->getParameterID();

            if (format == Format::lv2)
                hostId = hostId.fromLastOccurrenceOf (":", false, false);

            byHostId[hostId] = parameter;
        }
    }

    for (auto& entry : ParameterCatalogue::getEntries())
    {
        const auto found = byHostId.find (getHostIdFor (entry.id));

        if (found == byHostId.end())
            return juce::Result::fail ("the plug-in has no parameter '" + entry.id + "' (is it a Sonavex build?)");

        parametersById[entry.id] = found->second;
    }

    return juce::Result::ok();
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& id) const
{
    const auto found = parametersById.find (id);
    return found != parametersById.end() ? found->second : nullptr;
}

juce::Result HostedPlugin::setParameterFromText (const juce::String& id, const juce::String& text)
{
    const auto* entry = ParameterCatalogue::find (id);
    auto* parameter = findParameter (id);

    if (entry == nullptr || parameter == nullptr)
        return juce::Result::fail ("unknown parameter '" + id + "' (--list shows them all)");

    const auto reading = ParameterValueText::read (*entry, text);

    if (! reading.ok())
        return juce::Result::fail (id + ": " + reading.error);

    float normalised = 0.0f;

    if (format == Format::vst3)
        normalised = parameter->getValueForText (reading.canonicalText);
    else if (isContinuous (entry->kind)) // the host's range, in the port's unit
        normalised = parameter->getValueForText (juce::String ((double) ParameterCatalogue::toLv2PortValue (*entry, reading.value), 6));
    else
        normalised = (reading.value - entry->start) / (entry->end - entry->start);  // index / 11, or 0 / 1

    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return juce::Result::ok();
}

float HostedPlugin::getParameterValue (const juce::String& id) const
{
    const auto* entry = ParameterCatalogue::find (id);
    const auto* parameter = findParameter (id);

    if (entry == nullptr || parameter == nullptr)
        return 0.0f;

    if (format == Format::vst3 || ! isContinuous (entry->kind))
        return entry->start + parameter->getValue() * (entry->end - entry->start);

    // The LV2 port's range is in the port's unit (decibels for the gains).
    const auto low = ParameterCatalogue::toLv2PortValue (*entry, entry->start);
    const auto high = ParameterCatalogue::toLv2PortValue (*entry, entry->end);
    return ParameterCatalogue::fromLv2PortValue (*entry, low + parameter->getValue() * (high - low));
}

juce::String HostedPlugin::getParameterText (const juce::String& id) const
{
    const auto* entry = ParameterCatalogue::find (id);
    const auto* parameter = findParameter (id);

    if (entry == nullptr || parameter == nullptr)
        return {};

    if (format == Format::vst3)
        return parameter->getText (parameter->getValue(), 1024);

    // JUCE's LV2 host shows plain numbers (and mislabels the type choices), so the LV2 text is
    // formatted here the way the plug-in formats it.
    return ParameterValueText::format (*entry, getParameterValue (id));
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

namespace
{
    // JUCE's base64 form of a block: its size in bytes, '.', six bits a character. True when the
    // size is no larger than the characters can carry.
    bool namesTheSizeItHolds (const juce::String& base64)
    {
        const auto dot = base64.indexOfChar ('.');

        if (dot <= 0 || ! base64.substring (0, dot).containsOnly ("0123456789") || dot > 10)
            return false;

        const auto size = base64.substring (0, dot).getLargeIntValue();
        const auto numCharacters = (juce::int64) (base64.length() - dot - 1);
        return size * 8 <= numCharacters * 6 + 6;
    }
}

juce::Result HostedPlugin::setState (const juce::MemoryBlock& state)
{
    // Both hosts ignore a state they cannot parse without a word; catch the usual mistakes here.
    // JUCE's text classes read past the end of bytes that are not valid UTF-8 (its XML reader
    // too), so a file that is no UTF-8 where text belongs is no state of ours and goes no further.
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto size = (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max());

    const auto isVst3State = [&]
    {
        // JUCE's binary XML: a magic number, the text's length, the text.
        if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
            return false;

        const auto textLength = juce::jmin (size - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));

        if (textLength <= 0 || ! juce::CharPointer_UTF8::isValidString (bytes + 8, textLength))
            return false;

        // JUCE's XML reader can spin for minutes on processing instructions inside elements, and
        // it expands DTD entities. The hosting's own writer puts neither into a state (one
        // declaration first, then elements and escaped text), so a state with either goes no further.
        const auto text = juce::String::fromUTF8 (bytes + 8, textLength).trimStart();
        const auto body = text.startsWith ("<?xml") ? text.fromFirstOccurrenceOf ("?>", false, false) : text;

        if (body.contains ("<?") || body.contains ("<!"))
            return false;

        auto xml = juce::AudioProcessor::getXmlFromBinary (bytes, size);

        if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
            return false;

        // JUCE's hosting decodes each part with MemoryBlock::fromBase64Encoding, which allocates
        // whatever size the text names before its '.' (a forged "-1." asks for 2^64 bytes).
        for (auto* part : xml->getChildIterator())
            if (! namesTheSizeItHolds (part->getAllSubText().trim()))
                return false;

        return true;
    }();

    // An LV2 state is a Turtle preset that names the plug-in it applies to.
    const auto isText = juce::CharPointer_UTF8::isValidString (bytes, size);
    const auto text = isVst3State || ! isText ? juce::String() : state.toString();
    const auto isLv2State = text.contains ("a pset:Preset") && text.contains ("lv2:appliesTo <");
    const auto isOurs = format == Format::vst3
                          ? isVst3State
                          : isLv2State && text.contains ("lv2:appliesTo <" + instance->getPluginDescription().fileOrIdentifier + ">");

    if (! isOurs)
        return juce::Result::fail (juce::String (format == Format::vst3 ? "not a VST3" : "not an LV2") + " state of this plug-in"
                                   + ((format == Format::vst3 ? isLv2State : isVst3State) ? " (saved with the other --format)" : ""));

    instance->setStateInformation (state.getData(), (int) state.getSize());
    return juce::Result::ok();
}

void HostedPlugin::applyPendingChanges()
{
    silence.setSize (numChannels, blockSize, false, false, true);
    silence.clear();
    process (silence);
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock lock (instance->getCallbackLock());
    instance->processBlock (buffer, noMidi);
}
