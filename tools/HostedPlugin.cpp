#include "tools/HostedPlugin.h"

#include "tools/HostedStateCheck.h"
#include "tools/InterruptCleanup.h"
#include "tools/ParameterValueText.h"

#include <cstdlib>
#include <regex>

#include "tools/FilePath.h"

namespace
{
    using Kind = ParameterCatalogue::Kind;

    bool isContinuous (Kind kind)
    {
        return kind != Kind::type && kind != Kind::active;
    }

    // The folders JUCE's LV2 format always loads, ~/.lv2 aside.
    const char* const systemLv2Folders[] { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" };

    // Folders and bundles compared by what they are on disk: /lib/lv2 is /usr/lib/lv2 on a
    // merged-/usr system, and a bundle may be reached through links.
    bool isSameFolder (const juce::File& a, const juce::File& b)
    {
        const auto statusA = FilePath::fromFile (a).getStatus();
        const auto statusB = FilePath::fromFile (b).getStatus();
        return statusA.has_value() && statusB.has_value() && isSameFile (*statusA, *statusB);
    }

    bool isSystemLv2Folder (const juce::File& folder)
    {
        for (auto* system : systemLv2Folders)
            if (isSameFolder (folder, juce::File (system)))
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
                if (! isSameFolder (other, bundle)
                    && other.getChildFile ("manifest.ttl").loadFileAsString().contains (declaration))
                    return other;

        return {};
    }

    // Sets an environment variable for as long as it lives.
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* n, const juce::String& value) : name (n)
        {
            const auto* old = std::getenv (name);
            hadValue = old != nullptr;
            oldValue = hadValue ? old : "";
            ::setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnvironment()
        {
            if (hadValue)
                ::setenv (name, oldValue.c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        bool hadValue = false;
        std::string oldValue;
    };

    juce::AudioChannelSet channelSetFor (int numChannels)
    {
        auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        return set.isDisabled() ? juce::AudioChannelSet::discreteChannels (numChannels) : set;
    }
}

HostedPlugin::HostedPlugin (Format f, int block, int channels)
    : format (f), blockSize (block), numChannels (channels)
{
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
    pluginFormat.reset();

    if (lv2Folder != juce::File())
        lv2Folder.deleteRecursively (false);

    InterruptCleanup::remove (cleanupSlot);
}

juce::String HostedPlugin::getFormatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (Format format, const juce::File& bundle, double sampleRate,
                                                  int blockSize, int numChannels, juce::String& error)
{
    // Checked before anything is sized by them.
    if (numChannels < 1 || numChannels > maxChannels)
    {
        error = "the " + getFormatName (format) + " plug-in does not accept " + juce::String (numChannels) + "-channel audio";
        return nullptr;
    }

    if (blockSize < 1 || blockSize > maxBlockSize)
    {
        error = "a block of " + juce::String (blockSize) + " samples is outside 1 to " + juce::String (maxBlockSize);
        return nullptr;
    }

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

        // A private folder holds the search folder and the resources JUCE's LV2 format writes
        // out into TMPDIR while it is made; an interrupted run removes it whole.
        lv2Folder = juce::File::createTempFile ("-sonavex-lv2");
        const auto searchFolder = lv2Folder.getChildFile ("search");
        const auto isInSystemFolder = isSystemLv2Folder (bundle.getParentDirectory());

        if (! searchFolder.createDirectory()
            || (! isInSystemFolder && ! bundle.createSymbolicLink (searchFolder.getChildFile (bundle.getFileName()), true)))
            return "cannot prepare a search folder for the LV2 bundle in " + lv2Folder.getParentDirectory().getFullPathName();

        cleanupSlot = InterruptCleanup::add (lv2Folder.getFullPathName().toStdString(), InterruptCleanup::Kind::folder);

        auto lv2 = [&]
        {
            const ScopedEnvironment privateHome ("HOME", searchFolder.getFullPathName());
            const ScopedEnvironment privateTemporary ("TMPDIR", lv2Folder.getFullPathName());
            return std::make_unique<juce::LV2PluginFormat>();
        }();

        lv2->searchPathsForPlugins (juce::FileSearchPath (searchFolder.getFullPathName()), false, false);
        lv2->findAllTypesForFile (types, uri);
        pluginFormat = std::move (lv2);
    }

    if (types.isEmpty())
        return bundle.getFullPathName() + " is not a loadable " + getFormatName (format) + " plug-in";

    description = *types.getFirst();
    return {};
}

juce::File HostedPlugin::findBundleFolder (Format format, const juce::File& path)
{
    // A path inside a bundle (its .so, say) stands for the bundle.
    for (auto f = path; f != f.getParentDirectory(); f = f.getParentDirectory())
        if (f.isDirectory() && f.hasFileExtension (format == Format::vst3 ? "vst3" : "lv2"))
            return f;

    return path;
}

juce::String HostedPlugin::instantiate (const juce::File& path, double rate)
{
    sampleRate = rate;

    if (! path.exists())
        return "plug-in not found: " + path.getFullPathName();

    const auto bundle = findBundleFolder (format, path);

    if (! bundle.isDirectory())
        return path.getFullPathName() + " is not a " + getFormatName (format) + " bundle folder";

    juce::PluginDescription description;

    if (auto error = findDescription (bundle, description); error.isNotEmpty())
        return error;

    juce::String error;
    instance = pluginFormat->createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        return "cannot instantiate " + bundle.getFullPathName() + (error.isNotEmpty() ? ": " + error : juce::String());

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

juce::Result HostedPlugin::setState (const juce::MemoryBlock& state)
{
    // Both hosts ignore a state they cannot parse without a word, and their readers do not
    // survive hostile bytes: the state goes no further unless it is one of ours, safe to read.
    const auto isVst3State = HostedStateCheck::isSafeVst3State (state);
    const auto isLv2State = ! isVst3State && HostedStateCheck::isSafeLv2State (state);
    const auto isOurs = format == Format::vst3
                          ? isVst3State
                          : isLv2State && state.toString().contains ("lv2:appliesTo <" + instance->getPluginDescription().fileOrIdentifier + ">");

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
