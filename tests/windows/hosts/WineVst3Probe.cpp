// Loads the Windows Sonavex.vst3 the way a VST3 host does, under Wine and without a display, and
// writes what it sees into a result folder for the Linux tests (tests/windows) to judge: the
// factory's class records straight from GetPluginFactory, the host-side parameter list, the
// audio processed with WineProbe's settings, bypassed, and after a state round trip.
//
// Usage: SonavexWineVst3Probe <inner module path ...\Sonavex.vst3\Contents\x86_64-win\Sonavex.vst3> <result folder>
// Exit code 0 when everything could be recorded; the judging is left to the tests.

#include <juce_audio_processors/juce_audio_processors.h>

// With this macro the header brings in only the declarations of the VST3 SDK, not its source
// files, which JUCE's own module already compiles into the program. It is undefined again right
// after, so it affects this one include.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <windows.h>

#include <iostream>
#include <map>

#include "tests/windows/WineProbe.h"

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "SonavexWineVst3Probe: " << message << std::endl;
        return 1;
    }

    // A group size of 0 leaves out the spaces JUCE would otherwise put between bytes, so a 16-byte
    // class ID becomes 32 hex digits in a row.
    juce::String toHex (const void* data, size_t size)
    {
        return juce::String::toHexString (data, (int) size, 0).toUpperCase();
    }

    // The factory as the module's own export gives it, without JUCE's hosting in between:
    // the class IDs are compared byte for byte.
    bool describeFactory (const juce::File& module, juce::StringArray& lines)
    {
        auto* handle = LoadLibraryW (module.getFullPathName().toWideCharPointer());

        if (handle == nullptr)
            return false;

        using InitFunction = bool (*)();
        using FactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*)();

        // GetProcAddress gives one generic function type. The detour through void* keeps GCC from
        // warning about a cast between unlike function types.
        auto* initDll = reinterpret_cast<InitFunction> (reinterpret_cast<void*> (GetProcAddress (handle, "InitDll")));
        auto* exitDll = reinterpret_cast<InitFunction> (reinterpret_cast<void*> (GetProcAddress (handle, "ExitDll")));
        auto* getFactory = reinterpret_cast<FactoryFunction> (reinterpret_cast<void*> (GetProcAddress (handle, "GetPluginFactory")));

        if (initDll == nullptr || exitDll == nullptr || getFactory == nullptr)
            return false;

        // A VST3 host has to call InitDll before it asks for the factory, and ExitDll after it has
        // let the factory go. Both answers are recorded rather than judged here.
        lines.add ("InitDll=" + juce::String (initDll() ? "true" : "false"));

        auto* factory = getFactory();

        if (factory == nullptr)
            return false;

        Steinberg::PFactoryInfo info;
        factory->getFactoryInfo (&info);
        lines.add ("factory.vendor=" + juce::String (info.vendor));
        lines.add ("factory.url=" + juce::String (info.url));
        lines.add ("factory.email=" + juce::String (info.email));
        lines.add ("factory.flags=" + juce::String (info.flags));

        // Stays null when the factory offers only the first interface version; each class record
        // then ends at its name.
        Steinberg::IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

        const auto numClasses = factory->countClasses();
        lines.add ("classes=" + juce::String (numClasses));

        for (Steinberg::int32 i = 0; i < numClasses; ++i)
        {
            const auto prefix = "class" + juce::String (i) + ".";
            Steinberg::PClassInfo classInfo;
            factory->getClassInfo (i, &classInfo);
            lines.add (prefix + "cid=" + toHex (classInfo.cid, sizeof (classInfo.cid)));
            lines.add (prefix + "cardinality=" + juce::String (classInfo.cardinality));
            lines.add (prefix + "category=" + juce::String (classInfo.category));
            lines.add (prefix + "name=" + juce::String (classInfo.name));

            Steinberg::PClassInfo2 classInfo2;

            if (factory2 != nullptr && factory2->getClassInfo2 (i, &classInfo2) == Steinberg::kResultOk)
            {
                lines.add (prefix + "classFlags=" + juce::String (classInfo2.classFlags));
                lines.add (prefix + "subCategories=" + juce::String (classInfo2.subCategories));
                lines.add (prefix + "vendor=" + juce::String (classInfo2.vendor));
                lines.add (prefix + "version=" + juce::String (classInfo2.version));
                lines.add (prefix + "sdkVersion=" + juce::String (classInfo2.sdkVersion));
            }
        }

        // queryInterface added a reference of its own, so each of the two pointers is released,
        // and both before ExitDll runs.
        if (factory2 != nullptr)
            factory2->release();

        factory->release();
        lines.add ("ExitDll=" + juce::String (exitDll() ? "true" : "false"));
        // The module stays loaded: JUCE's hosting loads it again below.
        return true;
    }

    bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer)
    {
        // Writes raw 32-bit floats without a header, one whole channel after another. With 1000
        // samples per channel, channel 1 starts at byte 4000, so a reader has to know the sample
        // count.
        juce::MemoryOutputStream out;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            out.write (buffer.getReadPointer (channel), sizeof (float) * (size_t) buffer.getNumSamples());

        return file.replaceWithData (out.getData(), out.getDataSize());
    }

    // Runs the whole signal through the plug-in in WineProbe's block size.
    juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
    {
        // The copy of the input is processed in place: each block points into output's memory at
        // its start sample, so nothing has to be copied back. This needs numSamples to be a
        // multiple of blockSize and the input to have numSamples samples; with 1000 and 256, the
        // fourth block would cover samples 768 to 1023 and run past the end.
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;

        for (int start = 0; start < WineProbe::numSamples; start += WineProbe::blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), WineProbe::numChannels,
                                            start, WineProbe::blockSize);
            plugin.processBlock (block, midi);
            midi.clear();
        }

        return output;
    }

    // One silent block: hands queued parameter changes to the plug-in's processor.
    void deliverParameterChanges (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> silence (WineProbe::numChannels, WineProbe::blockSize);
        // A new AudioBuffer holds undefined samples until it is cleared.
        silence.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (silence, midi);
    }

    juce::String groupNameOf (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter* parameter)
    {
        // The list runs from the outermost group to the innermost, so the last is the one that
        // directly holds the parameter. A parameter outside all groups gets an empty name.
        const auto groups = plugin.getParameterTree().getGroupsForParameter (parameter);
        return groups.isEmpty() ? juce::String() : groups.getLast()->getName();
    }
}

// Runs the stages in a fixed order, as later ones use the plug-in the way earlier ones left it:
// the raw factory, JUCE's description and instance, the parameter list, the processed and bypassed
// audio, then the state round trip. Results are written as they come, so a run that stops halfway
// leaves the files of the stages before.
int main (int argc, char* argv[])
{
    if (argc != 3)
        return fail ("usage: SonavexWineVst3Probe <module> <result folder>");

    // Sets up JUCE's message manager, which plug-in hosting needs. Declared before the format and
    // the plug-in, so it is destroyed after them.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File module { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    const juce::File results { juce::String (juce::CharPointer_UTF8 (argv[2])) };

    if (! module.existsAsFile())
        return fail ("no module at " + module.getFullPathName());

    // Results of an earlier run must not survive a failing one.
    results.deleteRecursively();

    if (! results.createDirectory())
        return fail ("cannot create " + results.getFullPathName());

    juce::StringArray factoryLines;

    if (! describeFactory (module, factoryLines))
        return fail ("the module does not load or lacks its VST3 entry points");

    // ---- JUCE's VST3 hosting ---------------------------------------------------------------
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, module.getFullPathName());

    factoryLines.add ("descriptions=" + juce::String (descriptions.size()));

    if (descriptions.isEmpty())
        return fail ("JUCE's VST3 hosting finds no plug-in in the module");

    // Only the first description is used from here on; the count recorded above shows whether
    // there were more.
    const auto& description = *descriptions.getFirst();
    factoryLines.add ("description.name=" + description.name);
    factoryLines.add ("description.manufacturer=" + description.manufacturerName);
    factoryLines.add ("description.version=" + description.version);
    factoryLines.add ("description.category=" + description.category);
    factoryLines.add ("description.isInstrument=" + juce::String (description.isInstrument ? "true" : "false"));
    factoryLines.add ("description.inputs=" + juce::String (description.numInputChannels));
    factoryLines.add ("description.outputs=" + juce::String (description.numOutputChannels));

    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, WineProbe::sampleRate,
                                                        WineProbe::blockSize, error);

    if (plugin == nullptr)
        return fail ("cannot create the plug-in: " + error);

    factoryLines.add ("instance.name=" + plugin->getName());
    factoryLines.add ("instance.acceptsMidi=" + juce::String (plugin->acceptsMidi() ? "true" : "false"));
    factoryLines.add ("instance.producesMidi=" + juce::String (plugin->producesMidi() ? "true" : "false"));
    factoryLines.add ("instance.doublePrecision=" + juce::String (plugin->supportsDoublePrecisionProcessing() ? "true" : "false"));
    factoryLines.add ("instance.mainInputChannels=" + juce::String (plugin->getMainBusNumInputChannels()));
    factoryLines.add ("instance.mainOutputChannels=" + juce::String (plugin->getMainBusNumOutputChannels()));

    // The arguments ask for UTF-8 without a byte order mark and with plain \n line ends. JUCE's
    // default is \r\n, which would leave a stray \r on each line when read on Linux.
    if (! results.getChildFile (WineProbe::files::factory).replaceWithText (factoryLines.joinIntoString ("\n") + "\n", false, false, "\n"))
        return fail ("cannot write the factory record");

    // ---- parameters --------------------------------------------------------------------------
    const auto& parameters = plugin->getParameters();
    // Keyed by the ID as decimal text, as findParameter builds it. Parameters without a hosted ID
    // all share the empty key, where the last one wins.
    std::map<juce::String, juce::AudioProcessorParameter*> byVst3Id;
    juce::StringArray parameterLines;

    for (auto* parameter : parameters)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();
        byVst3Id[id] = parameter;
        parameterLines.add (juce::StringArray { juce::String (parameter->getParameterIndex()),
                                                id,
                                                parameter->getName (1024),
                                                parameter->getLabel(),
                                                juce::String (parameter->getNumSteps()),
                                                juce::String (parameter->getDefaultValue(), 6),
                                                parameter->isAutomatable() ? "1" : "0",
                                                groupNameOf (*plugin, parameter) }
                                .joinIntoString ("\t"));
    }

    if (! results.getChildFile (WineProbe::files::parameters).replaceWithText (parameterLines.joinIntoString ("\n") + "\n", false, false, "\n"))
        return fail ("cannot write the parameter list");

    // The VST3 ID of a processor parameter: JUCE's string hash of its ID with bit 31 cleared.
    auto findParameter = [&byVst3Id] (const char* stringId) -> juce::AudioProcessorParameter*
    {
        // The VST3 standard keeps IDs with the top bit set for the host, hence the mask. A hash of
        // -1 is 0xFFFFFFFF unsigned and gives 0x7FFFFFFF, looked up as the text 2147483647.
        const auto vst3Id = (juce::uint32) juce::String (stringId).hashCode() & 0x7FFFFFFFu;
        const auto found = byVst3Id.find (juce::String (vst3Id));
        return found != byVst3Id.end() ? found->second : nullptr;
    };

    auto* bypass = plugin->getBypassParameter();

    if (bypass == nullptr)
        return fail ("the plug-in has no bypass parameter");

    // ---- processing, bypass ------------------------------------------------------------------
    juce::AudioBuffer<float> input (WineProbe::numChannels, WineProbe::numSamples);

    for (int channel = 0; channel < WineProbe::numChannels; ++channel)
        input.copyFrom (channel, 0, WineProbe::makeInputChannel (channel).data(), WineProbe::numSamples);

    plugin->prepareToPlay (WineProbe::sampleRate, WineProbe::blockSize);

    for (const auto& setting : WineProbe::settings)
    {
        auto* parameter = findParameter (setting.id);

        if (parameter == nullptr)
            return fail (juce::String ("no host parameter for ") + setting.id);

        // The change is queued and reaches the processor with the first block of the process call
        // below.
        parameter->setValue (setting.normalised);
    }

    if (! writeAudio (results.getChildFile (WineProbe::files::processed), process (*plugin, input)))
        return fail ("cannot write the processed audio");

    // The settings stay as they are: this pass switches only the bypass, in a plug-in that has
    // just played the signal.
    bypass->setValue (1.0f);

    if (! writeAudio (results.getChildFile (WineProbe::files::bypassed), process (*plugin, input)))
        return fail ("cannot write the bypassed audio");

    // ---- state round trip: save (settings, bypass on), disturb, restore -----------------------
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    if (! results.getChildFile (WineProbe::files::state).replaceWithData (state.getData(), state.getSize()))
        return fail ("cannot write the state");

    // The first loop over the settings has already ended the run if a parameter was missing, so
    // the pointers need no test. A setting that equals its default is not disturbed by this.
    for (const auto& setting : WineProbe::settings)
        findParameter (setting.id)->setValue (findParameter (setting.id)->getDefaultValue());

    bypass->setValue (0.0f);
    // Sends the disturbed values through to the processor before the restore. Otherwise they would
    // still wait in the queue and could mix with the restored ones.
    deliverParameterChanges (*plugin);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    juce::StringArray restoredLines;

    // Read right after the restore, before the bypass is changed again, so the list shows what the
    // state alone brought back, the bypass among it.
    for (auto* parameter : parameters)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        restoredLines.add ((hosted != nullptr ? hosted->getParameterID() : juce::String()) + "\t"
                           + juce::String (parameter->getValue(), 7));
    }

    if (! results.getChildFile (WineProbe::files::restoredValues).replaceWithText (restoredLines.joinIntoString ("\n") + "\n", false, false, "\n"))
        return fail ("cannot write the restored values");

    // The state was saved with the bypass on, so it has to go off again for audio that can be
    // compared with the first pass. The silent block delivers the change, and the reset then
    // clears what the earlier passes left in the plug-in's memory.
    bypass->setValue (0.0f);
    deliverParameterChanges (*plugin);
    plugin->reset();

    if (! writeAudio (results.getChildFile (WineProbe::files::restored), process (*plugin, input)))
        return fail ("cannot write the audio after the round trip");

    // parameters refers to a list inside the plug-in, so its size is taken before the plug-in is
    // destroyed.
    const auto numParameters = parameters.size();
    plugin->releaseResources();
    plugin.reset();

    std::cout << "SonavexWineVst3Probe: " << numParameters << " parameters; results in "
              << results.getFullPathName() << std::endl;
    return 0;
}
