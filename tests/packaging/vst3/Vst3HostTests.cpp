// The built Sonavex.vst3 as a VST3 host sees it: loaded with dlopen, driven only through the VST3
// interfaces. Nothing of the plug-in's own code or of JUCE is linked into this test.

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/CookbookFilter.h"
#include "common/ExpectedParameters.h"
#include "common/JuceStringHash.h"
#include "common/SineProbe.h"
#include "common/StoredTree.h"
#include "MemoryStream.h"
#include "ParameterChanges.h"
#include "PlugFrame.h"
#include "PluginInstance.h"
#include "PluginModule.h"
#include "Vst3Text.h"

using namespace Steinberg;

namespace
{
    constexpr Vst::ParamID bypassId = 0x62797073;        // 'byps'
    // The emulated MIDI controllers take 16 channels times 130 controllers, so 2080 consecutive
    // IDs from here.
    constexpr Vst::ParamID firstMidiCcId = 0x6D636D00;   // 'mcm' and a zero byte
    constexpr Vst::ProgramListID programListId = 0x70727374; // 'prst'
    constexpr std::uint32_t makerCode = 0x4376726E;  // 'Cvrn'
    constexpr std::uint32_t pluginCode = 0x536E7678; // 'Snvx'
    // The class IDs of component and controller differ in this second word alone; the other three
    // words are shared.
    constexpr std::uint32_t componentWord2 = 0x9182FAEB, controllerWord2 = 0x1234ABCD;

    /** The class ID with the four 32-bit words l1..l4 as the Linux SDK lays them out (each word
        with its high byte first; the Windows layout swaps the bytes of l1 and of l2's halves). */
    std::array<std::uint8_t, 16> linuxClassId (std::uint32_t l1, std::uint32_t l2)
    {
        std::array<std::uint8_t, 16> bytes {};
        const std::uint32_t words[] { l1, l2, makerCode, pluginCode };

        // Shifting by 24, 16, 8 and 0 writes the high byte first whatever the byte order of the
        // machine: 0xABCDEF01 becomes AB CD EF 01.
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                bytes[(size_t) (w * 4 + b)] = (std::uint8_t) (words[w] >> (24 - 8 * b));

        return bytes;
    }

    // A TUID is a plain array and arrives here as a pointer, which would compare by address. The
    // copy lets EXPECT_EQ compare the sixteen bytes and print them when they differ.
    std::array<std::uint8_t, 16> toBytes (const TUID id)
    {
        std::array<std::uint8_t, 16> bytes {};
        std::memcpy (bytes.data(), id, 16);
        return bytes;
    }

    // Reads bus 0. The arrangement starts at 0, so if the call writes nothing, the result matches
    // no real speaker layout.
    Vst::SpeakerArrangement arrangementOf (Vst::IAudioProcessor& processor, Vst::BusDirection direction)
    {
        Vst::SpeakerArrangement arrangement = 0;
        processor.getBusArrangement (direction, 0, arrangement);
        return arrangement;
    }

    /** The component state split as JUCE's wrapper writes it. */
    struct ComponentStateLayout
    {
        // The block is n bytes of processor state, 8 zero bytes, p bytes of private tree, 8 bytes
        // holding p, and the 15 characters of the marker: n + p + 31 bytes in all.
        size_t processorSize = 0;   // n
        size_t privateSize = 0;     // p
        bool valid = false;
    };

    // Works from the end backwards, since the only way to find where the processor's state stops
    // is to take the private size from in front of the marker. A block that doesn't fit the layout
    // comes back with valid false and both sizes 0.
    ComponentStateLayout splitComponentState (const std::vector<std::uint8_t>& bytes)
    {
        static const std::string marker = "JUCEPrivateData";
        ComponentStateLayout layout;

        // 15 + 16 = 31 bytes is the shortest block that can hold the trailer. The length has to be
        // checked before the comparison, which would otherwise begin in front of the data.
        if (bytes.size() < marker.size() + 16
            || std::memcmp (bytes.data() + bytes.size() - marker.size(), marker.data(), marker.size()) != 0)
            return layout;

        std::int64_t privateSize = 0;
        // Copied rather than read through a cast pointer, because the field can lie at any offset
        // and need not be aligned for a 64-bit integer.
        std::memcpy (&privateSize, bytes.data() + bytes.size() - marker.size() - 8, 8); // little-endian host

        // The sign is tested before the cast, which would turn a negative size into a huge one. In
        // a block of 131 bytes, for example, a private size up to 100 is accepted and 101 is not.
        if (privateSize < 0 || (size_t) privateSize + marker.size() + 16 > bytes.size())
            return layout;

        layout.privateSize = (size_t) privateSize;
        layout.processorSize = bytes.size() - layout.privateSize - marker.size() - 16;
        layout.valid = true;
        return layout;
    }

    // For a block without a valid trailer the processor size is 0, so the result is empty rather
    // than the whole block.
    std::vector<std::uint8_t> processorPart (const std::vector<std::uint8_t>& componentState)
    {
        const auto layout = splitComponentState (componentState);
        return { componentState.begin(), componentState.begin() + (std::ptrdiff_t) layout.processorSize };
    }

    // Both channels carry the same samples, so their outputs can be compared with each other.
    AudioChannels stereoSine (double frequency, double sampleRate, int numSamples, double amplitude)
    {
        const auto sine = SineProbe::makeSine (frequency, sampleRate, numSamples, amplitude);
        return { sine, sine };
    }

    //==============================================================================================
    // The module stays loaded for the whole test program, as in a host.
    PluginModule* loadedModule = nullptr;

    // Like every X11 host, the test host makes Xlib thread-safe before anything else and keeps X
    // errors from ending the process: a JUCE plug-in installs no error handler of its own (and
    // sets window-manager properties that a bare X server rejects).
    int numXErrors = 0;
    int countXError (Display*, XErrorEvent*) { ++numXErrors; return 0; }

    class ModuleEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // Both X calls come before the module is loaded, so the error handler is in place by
            // the time any plug-in code runs.
            XInitThreads();
            XSetErrorHandler (countXError);
            loadedModule = new PluginModule (SONAVEX_VST3_BINARY);
        }

        void TearDown() override { delete loadedModule; loadedModule = nullptr; }
    };

    // Registers the environment during static initialisation, ahead of main. GoogleTest owns the
    // object from here on.
    [[maybe_unused]] auto* const moduleEnvironment = ::testing::AddGlobalTestEnvironment (new ModuleEnvironment());
}

//==================================================================================================
class Vst3Test : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use factory
    // without checking it.
    void SetUp() override
    {
        ASSERT_NE (loadedModule, nullptr);
        ASSERT_TRUE (loadedModule->isLoaded()) << loadedModule->getError();
        factory = loadedModule->getFactory();
    }

    TUID componentClassId {};

    // Builds a fresh component and controller pair on each call. A failed validity check is
    // recorded without ending the test, and the instance is returned all the same.
    std::unique_ptr<PluginInstance> makeInstance()
    {
        const auto id = linuxClassId (0xABCDEF01, componentWord2);
        std::memcpy (componentClassId, id.data(), 16);
        auto instance = std::make_unique<PluginInstance> (*factory, componentClassId);
        EXPECT_TRUE (instance->isValid());
        return instance;
    }

    /** Looks a parameter's info up by ID; fails the test when the controller has none. */
    static Vst::ParameterInfo infoFor (Vst::IEditController& controller, Vst::ParamID id)
    {
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller.getParameterInfo (i, info);

            if (info.id == id)
                return info;
        }

        ADD_FAILURE() << "no parameter with ID " << id;
        return {};
    }

    // Borrowed from the module, which holds the reference; the tests don't release it.
    IPluginFactory* factory = nullptr;
};

using Vst3Module = Vst3Test;
using Vst3Factory = Vst3Test;
using Vst3Buses = Vst3Test;
using Vst3Parameters = Vst3Test;
using Vst3Units = Vst3Test;
using Vst3Processing = Vst3Test;
using Vst3State = Vst3Test;
using Vst3View = Vst3Test;

//==================================================================================================
TEST_F (Vst3Module, IsALinuxBundleExportingTheLinuxEntryPoints)
{
    // Walks up from the library to the bundle folder and so checks the layout in which hosts look
    // for it: Sonavex.vst3/Contents/x86_64-linux/Sonavex.so.
    const std::filesystem::path binary (SONAVEX_VST3_BINARY);
    EXPECT_EQ (binary.filename(), "Sonavex.so");
    EXPECT_EQ (binary.parent_path().filename(), "x86_64-linux");
    EXPECT_EQ (binary.parent_path().parent_path().filename(), "Contents");
    EXPECT_EQ (binary.parent_path().parent_path().parent_path().filename(), "Sonavex.vst3");

    EXPECT_NE (loadedModule->findSymbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (loadedModule->findSymbol ("ModuleEntry"), nullptr);
    EXPECT_NE (loadedModule->findSymbol ("ModuleExit"), nullptr);
    EXPECT_EQ (loadedModule->findSymbol ("InitDll"), nullptr); // the Windows entry points
    EXPECT_EQ (loadedModule->findSymbol ("ExitDll"), nullptr);
}

TEST_F (Vst3Module, FactoryIsCreatedOnceAndShared)
{
    using GetFactory = IPluginFactory* (PLUGIN_API*)();
    auto getFactory = reinterpret_cast<GetFactory> (loadedModule->findSymbol ("GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);

    // The fixture's module has fetched the factory already, so this is a second call. It must give
    // the same object, with a reference of its own that has to be released again.
    auto* again = getFactory();
    EXPECT_EQ (again, factory);
    again->release();
}

//==================================================================================================
TEST_F (Vst3Factory, InformationNamesTheMaker)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Calverin");
    EXPECT_STREQ (info.url, SONAVEX_MAKER_WEBSITE);
    EXPECT_STREQ (info.email, SONAVEX_MAKER_EMAIL);
    // The literal pins the value that goes over the binary interface; the next line ties it to the
    // SDK's name for it.
    EXPECT_EQ (info.flags, 16); // Unicode strings
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (Vst3Factory, OffersTheComponentThenTheController)
{
    // The order matters to the loop below, which pairs the class index with the expected entry:
    // the component is class 0, the controller class 1.
    ASSERT_EQ (factory->countClasses(), 2);

    struct Expected { std::uint32_t l2; const char* category; };
    const Expected expected[] { { componentWord2, "Audio Module Class" },
                                { controllerWord2, "Component Controller Class" } };

    // FUnknownPtr asks the object for the interface and is null when it is not offered, so the
    // assertions below test for support of the newer factory versions.
    FUnknownPtr<IPluginFactory2> factory2 (factory);
    FUnknownPtr<IPluginFactory3> factory3 (factory);
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    // Each class is described three times, once per factory version, and the descriptions have to
    // agree.
    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].category);

        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        EXPECT_EQ (toBytes (info.cid), linuxClassId (0xABCDEF01, expected[i].l2));
        // The SDK's kManyInstances: a host may create as many objects of the class as it likes.
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "Sonavex");

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        EXPECT_EQ (toBytes (info2.cid), toBytes (info.cid));
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx|Analyzer|EQ");
        EXPECT_STREQ (info2.vendor, "Calverin");
        EXPECT_STREQ (info2.version, "1.1.1");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.2"); // the SDK bundled with JUCE 7.0.5

        // In this version the name, vendor and version are UTF-16 and need converting, while the
        // subcategories are still 8-bit text and compare directly.
        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
        EXPECT_EQ (toUtf8 (infoW.name), "Sonavex");
        EXPECT_EQ (toUtf8 (infoW.vendor), "Calverin");
        EXPECT_EQ (toUtf8 (infoW.version), "1.1.1");
        EXPECT_STREQ (infoW.subCategories, "Fx|Analyzer|EQ");
    }
}

TEST_F (Vst3Factory, ComponentNamesItsControllerAndSharesItsProcessor)
{
    auto instance = makeInstance();

    TUID controllerId {};
    // A host learns from this call which controller class to create, so the ID must be the one the
    // factory lists.
    ASSERT_EQ (instance->component->getControllerClassId (controllerId), kResultTrue);
    EXPECT_EQ (toBytes (controllerId), linuxClassId (0xABCDEF01, controllerWord2));

    // Component and controller find their shared processor through this private interface.
    const auto privateId = [] {
        // The same byte order as in linuxClassId: the first word, 0x0101ABAB, is laid out as 01 01
        // AB AB.
        std::array<std::uint8_t, 16> bytes {};
        const std::uint32_t words[] { 0x0101ABAB, 0xABCDEF01, makerCode, pluginCode };

        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                bytes[(size_t) (w * 4 + b)] = (std::uint8_t) (words[w] >> (24 - 8 * b));

        return bytes;
    }();

    TUID iid {};
    std::memcpy (iid, privateId.data(), 16);
    FUnknown* sharedFromComponent = nullptr;
    FUnknown* sharedFromController = nullptr;
    // A successful query adds a reference for the caller, which is why both pointers are released
    // after the comparison.
    ASSERT_EQ (instance->component->queryInterface (iid, reinterpret_cast<void**> (&sharedFromComponent)), kResultOk);
    ASSERT_EQ (instance->controller->queryInterface (iid, reinterpret_cast<void**> (&sharedFromController)), kResultOk);
    EXPECT_EQ (sharedFromComponent, sharedFromController);
    sharedFromComponent->release();
    sharedFromController->release();
}

TEST_F (Vst3Factory, EveryInstanceGetsItsOwnProcessor)
{
    auto first = makeInstance();
    auto second = makeInstance();

    ParameterChanges* changes = new ParameterChanges();
    // owned takes over the reference the new object is born with and releases it at the end of the
    // test; the raw pointer stays usable until then.
    auto holder = owned (changes);
    // Normalised 0 is an output gain of zero, so the first instance must fall silent.
    changes->set (vst3IdFor ("output"), 0.0);

    ASSERT_TRUE (first->startProcessing (48000.0, 256));
    ASSERT_TRUE (second->startProcessing (48000.0, 256));

    const auto input = stereoSine (1000.0, 48000.0, 256, 0.5);
    AudioChannels silenced, untouched;
    first->processBlock (input, silenced, changes);
    // The second instance gets no changes. If the two shared a processor, the zero gain set a line
    // above would silence this one too.
    second->processBlock (input, untouched);

    EXPECT_EQ (*std::max_element (silenced[0].begin(), silenced[0].end()), 0.0f);
    // The input peaks at 0.5, so 0.1 is well below what an untouched instance gives and well above
    // silence.
    EXPECT_GT (*std::max_element (untouched[0].begin(), untouched[0].end()), 0.1f);
}

//==================================================================================================
TEST_F (Vst3Buses, OneMainStereoAudioBusEachWayAndNoEventBuses)
{
    auto instance = makeInstance();
    auto& component = *instance->component;

    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);

    const std::pair<Vst::BusDirection, const char*> buses[] { { Vst::kInput, "Input" }, { Vst::kOutput, "Output" } };

    for (const auto& [direction, name] : buses)
    {
        SCOPED_TRACE (name);
        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, direction, 0, info), kResultTrue);
        EXPECT_EQ (info.mediaType, Vst::kAudio);
        EXPECT_EQ (info.direction, direction);
        EXPECT_EQ (toUtf8 (info.name), name);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_EQ (info.flags, (uint32) Vst::BusInfo::kDefaultActive);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (arrangementOf (*instance->processor, direction), Vst::SpeakerArr::kStereo);
    }

    Vst::BusInfo none {};
    // An index without a bus must be refused: event bus 0, where there are no event buses, and
    // audio bus 1, one past the single input.
    EXPECT_NE (component.getBusInfo (Vst::kEvent, Vst::kInput, 0, none), kResultTrue);
    EXPECT_NE (component.getBusInfo (Vst::kAudio, Vst::kInput, 1, none), kResultTrue);
}

TEST_F (Vst3Buses, EqualArrangementsAreAppliedUnequalOnesRefused)
{
    using namespace Vst::SpeakerArr;

    // One row holds the layout to begin with, the request, whether it is accepted, and what the
    // buses hold afterwards. The outcome is listed even for a refusal, since the buses may have
    // changed by then.
    struct Case
    {
        const char* name;
        Vst::SpeakerArrangement startIn, startOut;         // applied first (accepted)
        Vst::SpeakerArrangement requestedIn, requestedOut;
        bool accepted;
        Vst::SpeakerArrangement resultIn, resultOut;       // what the buses hold afterwards
    };

    // A refused request does not simply leave the buses as they were: JUCE 7.0.5 then applies
    // its next-best layout, fitting the input bus to the request first and the output bus last,
    // so both buses end up with the requested output arrangement.
    const Case cases[] {
        { "mono/mono",                  kStereo, kStereo, kMono,   kMono,   true,  kMono,   kMono },
        { "stereo/stereo",              kMono,   kMono,   kStereo, kStereo, true,  kStereo, kStereo },
        { "5.1/5.1",                    kStereo, kStereo, k51,     k51,     true,  k51,     k51 },
        { "mono/stereo from stereo",    kStereo, kStereo, kMono,   kStereo, false, kStereo, kStereo },
        { "mono/stereo from mono",      kMono,   kMono,   kMono,   kStereo, false, kStereo, kStereo },
        { "stereo/mono from stereo",    kStereo, kStereo, kStereo, kMono,   false, kMono,   kMono },
        { "stereo/mono from mono",      kMono,   kMono,   kStereo, kMono,   false, kMono,   kMono },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new instance for each row, because a request changes the buses even when it is refused
        // and would spoil the start of the next row.
        auto instance = makeInstance();
        // The call takes pointers to non-const values, so the constants of the row are copied
        // first.
        auto startIn = c.startIn, startOut = c.startOut;
        ASSERT_EQ (instance->processor->setBusArrangements (&startIn, 1, &startOut, 1), kResultTrue);

        auto requestedIn = c.requestedIn, requestedOut = c.requestedOut;
        const auto result = instance->processor->setBusArrangements (&requestedIn, 1, &requestedOut, 1);
        // The return value and the resulting layout are checked separately. For "mono/stereo from
        // mono" the call reports a refusal, and yet both buses have moved from mono to stereo.
        EXPECT_EQ (result == kResultTrue, c.accepted);
        EXPECT_EQ (arrangementOf (*instance->processor, Vst::kInput), c.resultIn);
        EXPECT_EQ (arrangementOf (*instance->processor, Vst::kOutput), c.resultOut);

        Vst::BusInfo info {};
        instance->component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, info);
        // The channel count in the bus info has to follow the arrangement, so 5.1 must report 6
        // channels.
        EXPECT_EQ (info.channelCount, getChannelCount (c.resultOut));
    }
}

TEST_F (Vst3Buses, MonoArrangementProcessesOneChannel)
{
    auto instance = makeInstance();
    auto mono = Vst::SpeakerArr::kMono, monoOut = Vst::SpeakerArr::kMono;
    ASSERT_EQ (instance->processor->setBusArrangements (&mono, 1, &monoOut, 1), kResultTrue);
    ASSERT_TRUE (instance->startProcessing (48000.0, 512));

    // One inner vector means one input channel, to match the mono bus.
    const AudioChannels input { SineProbe::makeSine (1000.0, 48000.0, 512, 0.5) };
    AudioChannels output;
    ASSERT_EQ (instance->processBlock (input, output), kResultTrue);
    ASSERT_EQ (output.size(), 1u);
    // The first 256 samples let the filters settle. The 240 measured after them are five whole
    // periods of 1 kHz at 48 kHz, and with the default settings the amplitude should come out as
    // it went in.
    EXPECT_NEAR (SineProbe::measureAmplitude (output[0], 1000.0, 48000.0, 256, 240), 0.5, 0.01);
}

//==================================================================================================
TEST_F (Vst3Parameters, ListHoldsTheProcessorsParametersThenBypassThenTheMidiControllers)
{
    auto instance = makeInstance();
    auto& controller = *instance->controller;
    const auto& expected = expectedParameters();
    // 16 channels times 130 controllers makes 2080 parameters.
    const auto numMidiControllers = 16 * Vst::kCountCtrlNumber;

    ASSERT_EQ (expected.size(), 31u);
    // Pins the SDK's constant: the IDs and indices of the MIDI parameters are computed from it, so
    // another value would shift them.
    ASSERT_EQ (Vst::kCountCtrlNumber, 130);
    ASSERT_EQ (controller.getParameterCount(), 31 + 1 + numMidiControllers);

    // The position in the expected list is the parameter index, so this checks the order as well
    // as the contents.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);

        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo ((int32) i, info), kResultTrue);
        EXPECT_EQ (info.id, vst3IdFor (e.id));
        EXPECT_EQ (toUtf8 (info.title), e.name);
        // The short title is the first eight characters of the name; a shorter name is taken
        // whole.
        EXPECT_EQ (toUtf8 (info.shortTitle), e.name.substr (0, 8));
        EXPECT_EQ (toUtf8 (info.units), e.label);
        EXPECT_EQ (info.stepCount, e.stepCount);
        EXPECT_NEAR (info.defaultNormalizedValue, e.normalisedDefault(), 1.0e-6);
        // The unit ID comes from the group's string ID by the same hash as the parameter IDs, cast
        // to the signed type that units use.
        EXPECT_EQ (info.unitId, (Vst::UnitID) vst3IdFor (e.groupId));
        EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
        // A new controller must already show the defaults, before a host has set or restored
        // anything.
        EXPECT_NEAR (controller.getParamNormalized (info.id), e.normalisedDefault(), 1.0e-6);
    }

    Vst::ParameterInfo bypass {};
    // The processor's parameters take indices 0 to 30, so bypass follows at 31.
    ASSERT_EQ (controller.getParameterInfo (31, bypass), kResultTrue);
    EXPECT_EQ (bypass.id, bypassId);
    EXPECT_EQ (toUtf8 (bypass.title), "Bypass");
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ (bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
    EXPECT_EQ (bypass.unitId, Vst::kRootUnitId);

    for (int32 channel = 0; channel < 16; ++channel)
    {
        for (int32 number = 0; number < Vst::kCountCtrlNumber; ++number)
        {
            // The MIDI parameters start at index 32, behind the 31 parameters and bypass. Channel
            // 1, controller 7 is at 32 + 130 + 7 = 169, and its ID is 137 above the first one.
            const auto index = 32 + channel * Vst::kCountCtrlNumber + number;
            Vst::ParameterInfo info {};
            // ASSERT stops at the first mismatch; with EXPECT, one systematic error would be
            // reported for thousands of entries.
            ASSERT_EQ (controller.getParameterInfo (index, info), kResultTrue);
            ASSERT_EQ (info.id, firstMidiCcId + (Vst::ParamID) (channel * Vst::kCountCtrlNumber + number));
            ASSERT_EQ (toUtf8 (info.title), "MIDI CC " + std::to_string (channel) + "|" + std::to_string (number));
            // No flags at all: unlike the real parameters, these are not offered for automation.
            ASSERT_EQ (info.flags, 0);
            ASSERT_EQ (info.unitId, Vst::kRootUnitId);
        }
    }
}

TEST_F (Vst3Parameters, IdsAreDistinctAndClearOfTheWrappersOwnRanges)
{
    // Keeps the string ID beside the hash, so that a collision can be reported with both names.
    // The test works on the hashes alone and needs no instance.
    std::map<std::uint32_t, std::string> seen;

    for (const auto& parameter : expectedParameters())
    {
        const auto id = vst3IdFor (parameter.id);
        // emplace leaves the map alone when the key exists and returns false, so seen[id] still
        // names the parameter that came first.
        EXPECT_TRUE (seen.emplace (id, parameter.id).second) << parameter.id << " collides with " << seen[id];
        EXPECT_NE (id, bypassId);
        // The end of the range is exclusive: 2080 is 16 times 130, the number of emulated MIDI
        // controllers.
        EXPECT_FALSE (id >= firstMidiCcId && id < firstMidiCcId + 2080) << parameter.id;
    }
}

TEST_F (Vst3Parameters, MidiControllersMapToTheirEmulationParameters)
{
    auto instance = makeInstance();
    FUnknownPtr<Vst::IMidiMapping> mapping (instance->controller);
    ASSERT_TRUE (mapping);

    // Takes in both ends of the range. Channel 0, controller 0 is the first ID; pitch bend is 129,
    // so on channel 15 it gives 15 * 130 + 129 = 2079, the last one.
    const std::pair<int16, Vst::CtrlNumber> controllers[] { { 0, 0 }, { 0, 7 }, { 9, 64 }, { 15, Vst::kPitchBend } };

    for (const auto& [channel, number] : controllers)
    {
        Vst::ParamID id = 0;
        ASSERT_EQ (mapping->getMidiControllerAssignment (0, channel, number, id), kResultTrue);
        EXPECT_EQ (id, firstMidiCcId + (Vst::ParamID) (channel * Vst::kCountCtrlNumber + number));
    }
}

TEST_F (Vst3Parameters, TextsComeFromTheProcessorsConversions)
{
    auto instance = makeInstance();
    auto& controller = *instance->controller;

    // The texts follow from plain values. Normalised 0.5 of the output is a gain of 1, so 0 dB,
    // and 1.0 is a gain of 2, about 6.02 dB. Frequencies run linearly from 20 Hz over a span of
    // 19980 Hz, and a type is its index divided by 11.
    struct Case { const char* id; double normalised; const char* text; };
    const Case cases[] {
        { "output", 0.5, "0.0 dB" },
        { "output", 1.0, "6.0 dB" },
        { "High Mids-frequency", (1000.0 - 20.0) / 19980.0, "1.00 kHz" },
        { "Low-frequency", (440.0 - 20.0) / 19980.0, "440 Hz" },
        { "Lowest-type", 8.0 / 11.0, "Peak" },
        { "High-active", 0.0, "bypassed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Vst::String128 text {};
        ASSERT_EQ (controller.getParamStringByValue (vst3IdFor (c.id), c.normalised, text), kResultOk);
        EXPECT_EQ (toUtf8 (text), c.text);
    }
}

//==================================================================================================
TEST_F (Vst3Units, RootUnitThenOneUnitPerParameterGroup)
{
    auto instance = makeInstance();
    auto& units = *instance->controllerUnits;

    struct Expected { std::uint32_t id; const char* name; };
    // JUCE 7.0.5 clears bit 31 of every unit ID, so "global" (hash 0xB5E903A3) is 0x35E903A3.
    const Expected groups[] {
        { 0x35E903A3, "Globals" }, { 0x0592C09B, "Lowest" }, { 0x0592C09C, "Low" }, { 0x0592C09D, "Low Mids" },
        { 0x0592C09E, "High Mids" }, { 0x0592C09F, "High" }, { 0x0592C0A0, "Highest" },
    };

    EXPECT_EQ (juceStringHash ("global"), 0xB5E903A3u);
    // The root unit and the seven parameter groups.
    ASSERT_EQ (units.getUnitCount(), 8);

    Vst::UnitInfo root {};
    ASSERT_EQ (units.getUnitInfo (0, root), kResultTrue);
    EXPECT_EQ (root.id, Vst::kRootUnitId);
    EXPECT_EQ (root.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (toUtf8 (root.name), "Root Unit");
    EXPECT_EQ (root.programListId, (Vst::ProgramListID) programListId); // JUCE hangs the list on the root

    // The root is unit 0, so group i is found at unit index i + 1.
    for (int32 i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (groups[i].name);
        Vst::UnitInfo info {};
        ASSERT_EQ (units.getUnitInfo (i + 1, info), kResultTrue);
        EXPECT_EQ ((std::uint32_t) info.id, groups[i].id);
        // Checks the literal IDs against the hash as well. Group 0 is "global"; groups 1 to 6 are
        // "band0" to "band5".
        EXPECT_EQ ((std::uint32_t) info.id, vst3IdFor (i == 0 ? "global" : "band" + std::to_string (i - 1)));
        EXPECT_EQ (info.parentUnitId, Vst::kRootUnitId);
        EXPECT_EQ (toUtf8 (info.name), groups[i].name);
        EXPECT_EQ (info.programListId, Vst::kNoProgramListId);
    }

    // The component answers for units too, and a host may ask either side, so the number must be
    // the same.
    FUnknownPtr<Vst::IUnitInfo> componentUnits (instance->component);
    ASSERT_TRUE (componentUnits);
    EXPECT_EQ (componentUnits->getUnitCount(), 8);
}

TEST_F (Vst3Units, OneProgramListWithTheOneUnnamedProgram)
{
    auto instance = makeInstance();
    auto& units = *instance->controllerUnits;

    ASSERT_EQ (units.getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units.getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (list.id, (Vst::ProgramListID) programListId);
    EXPECT_EQ (toUtf8 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    // Filled with a character beforehand, so that an empty name can only mean that the call wrote
    // one.
    Vst::String128 name { 'x', 0 };
    ASSERT_EQ (units.getProgramName (list.id, 0, name), kResultTrue);
    EXPECT_EQ (toUtf8 (name), "");

    // One program: no program-change parameter.
    for (int32 i = 0; i < instance->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        instance->controller->getParameterInfo (i, info);
        ASSERT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0) << info.id;
    }
}

//==================================================================================================
TEST_F (Vst3Processing, PeakBandSetByTheHostShapesTheSpectrumAsDesigned)
{
    constexpr double sampleRate = 48000.0;
    // Half a second of signal, of which the last 9600 samples are measured; the 14400 before them
    // let the filters settle. The window holds a whole number of periods of each test frequency,
    // 100 of them at 500 Hz.
    constexpr int length = 24000, window = 9600, blockSize = 256;
    constexpr double amplitude = 0.25;

    // High Mids: a peak at 2 kHz, +12 dB (a legal value of the 0.001 gain grid), quality 0.707;
    // the output at half gain. The other bands keep their defaults, which are flat apart from the
    // 20 Hz high pass and the 12 kHz low pass.
    const auto& gain = expectedParameter ("High Mids-gain");
    // A whole number of 0.001 steps above the minimum, so the plug-in has no cause to round it and
    // the design below can use the same figure.
    const double peakGain = gain.minimum + 3.918;
    auto changes = owned (new ParameterChanges());
    changes->set (vst3IdFor ("High Mids-frequency"), (2000.0 - 20.0) / 19980.0);
    changes->set (vst3IdFor ("High Mids-gain"), gain.normalise (peakGain));
    changes->set (vst3IdFor ("output"), 0.25);

    // The bands run one after the other, so their magnitudes multiply. Flat bands contribute a
    // factor of 1 and are left out; the closing 0.5 is the output gain, which is normalised 0.25
    // in a range that ends at 2.
    const auto chain = [&] (double frequency)
    {
        return CookbookFilter::highPass (sampleRate, 20.0, 0.707).magnitude (sampleRate, frequency)
             * CookbookFilter::peak (sampleRate, 2000.0, 0.707, peakGain).magnitude (sampleRate, frequency)
             * CookbookFilter::lowPass (sampleRate, 12000.0, 0.707).magnitude (sampleRate, frequency)
             * 0.5;
    };

    // The centre of the peak, then two frequencies on either side, so that the width is tested
    // along with the height.
    for (const double frequency : { 2000.0, 500.0, 1000.0, 4000.0, 8000.0 })
    {
        SCOPED_TRACE (frequency);
        // A new instance for each frequency, so that no filter state is left from the previous
        // tone. The same list of changes sets each one up.
        auto instance = makeInstance();
        ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));

        const auto output = instance->processSignal (stereoSine (frequency, sampleRate, length, amplitude), blockSize, changes);
        ASSERT_EQ (output.size(), 2u);

        // Dividing by the input amplitude turns the measurement into a gain that can be compared
        // with the design.
        const auto measured = SineProbe::measureAmplitude (output[0], frequency, sampleRate, length - window, window) / amplitude;
        EXPECT_NEAR (20.0 * std::log10 (measured), 20.0 * std::log10 (chain (frequency)), 0.01);
        // Both channels get the same samples and settings, so they must agree exactly, not just
        // within a tolerance.
        EXPECT_EQ (output[0], output[1]);
    }
}

TEST_F (Vst3Processing, BypassPassesTheInputThroughUnchanged)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->startProcessing (44100.0, 128));

    auto changes = owned (new ParameterChanges());
    // A band gain and the output gain go to their maximum along with bypass, so the output would
    // be far from the input if any processing were left.
    changes->set (vst3IdFor ("Low Mids-gain"), 1.0);
    changes->set (vst3IdFor ("output"), 1.0);
    changes->set (bypassId, 1.0);

    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);
    AudioChannels input (2, std::vector<float> (1024));

    for (auto& channel : input)
        std::generate (channel.begin(), channel.end(), [&] { return noise (random); });

    const auto bypassed = instance->processSignal (input, 128, changes);
    // Compares every sample exactly; bypass may not even round.
    EXPECT_EQ (bypassed, input);

    // The gains set earlier are still in force, so once bypass is off the same input has to come
    // out changed. This shows that the settings were taken over while bypass was on.
    auto resume = owned (new ParameterChanges());
    resume->set (bypassId, 0.0);
    const auto processed = instance->processSignal (input, 128, resume);
    EXPECT_NE (processed, input);
}

TEST_F (Vst3Processing, OffersOnly32BitProcessingWithoutLatencyOrTail)
{
    auto instance = makeInstance();
    auto& processor = *instance->processor;

    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample64), kResultFalse);
    // The refusal of 64-bit samples must leave the instance usable: the same one is started with
    // 32-bit samples next.
    EXPECT_FALSE (instance->startProcessing (48000.0, 256, Vst::kSample64));

    ASSERT_TRUE (instance->startProcessing (48000.0, 256, Vst::kSample32));
    EXPECT_EQ (processor.getLatencySamples(), 0u);
    EXPECT_EQ (processor.getTailSamples(), Vst::kNoTail);

    AudioChannels output;
    EXPECT_EQ (instance->processBlock (stereoSine (440.0, 48000.0, 256, 0.5), output), kResultTrue);
}

//==================================================================================================
class Vst3StateTest : public Vst3Test
{
protected:
    /** Settings a session might hold, as (string ID, normalised value): every value is a legal
        value of its parameter, so it reads back unchanged. */
    static std::vector<std::pair<std::string, double>> sessionSettings()
    {
        const auto& gain = expectedParameter ("High Mids-gain");
        // Normalised from plain values: 3000 Hz in 20 to 20000, type 2 of 0 to 11, quality 2.5 in
        // 0.1 to 10. The output at 0.75 is a gain of 1.5.
        return { { "High Mids-frequency", (3000.0 - 20.0) / 19980.0 },
                 { "High Mids-gain", gain.normalise (gain.minimum + 2.0) },
                 { "Lowest-type", 2.0 / 11.0 },
                 { "Low-active", 0.0 },
                 { "Highest-quality", (2.5 - 0.1) / 9.9 },
                 { "output", 0.75 } };
    }

    /** An instance with the session settings applied through a processed block. */
    std::unique_ptr<PluginInstance> makeSessionInstance (bool bypassed)
    {
        // The instance is returned still processing; a test that needs it at rest has to stop it
        // itself.
        auto instance = makeInstance();
        EXPECT_TRUE (instance->startProcessing (48000.0, 256));

        auto changes = owned (new ParameterChanges());

        for (const auto& [id, value] : sessionSettings())
            changes->set (vst3IdFor (id), value);

        if (bypassed)
            changes->set (bypassId, 1.0);

        // The signal is exactly one block long. Its contents don't matter here: the block is the
        // vehicle that brings the changes to the processor.
        instance->processSignal (stereoSine (1000.0, 48000.0, 256, 0.5), 256, changes);
        return instance;
    }

    static void expectSessionValues (Vst::IEditController& controller)
    {
        // The tolerance leaves room for the rounding between normalised and plain values.
        for (const auto& [id, value] : sessionSettings())
            EXPECT_NEAR (controller.getParamNormalized (vst3IdFor (id)), value, 1.0e-5) << id;
    }

    static void expectDefaultValues (Vst::IEditController& controller)
    {
        for (const auto& parameter : expectedParameters())
            EXPECT_NEAR (controller.getParamNormalized (vst3IdFor (parameter.id)), parameter.normalisedDefault(), 1.0e-5) << parameter.id;
    }

    /** True when the controller shows either all defaults or all session values. */
    static bool showsDefaultsOrSession (Vst::IEditController& controller)
    {
        const auto matches = [&] (const std::string& id, double value)
        {
            return std::abs (controller.getParamNormalized (vst3IdFor (id)) - value) < 1.0e-5;
        };

        // Both flags start true and fall at the first value that disagrees. After a partial
        // restore, say a restored frequency beside a default gain, both end up false and so does
        // the result.
        bool allDefault = true, allSession = true;

        for (const auto& [id, value] : sessionSettings())
        {
            allDefault = allDefault && matches (id, expectedParameter (id).normalisedDefault());
            allSession = allSession && matches (id, value);
        }

        return allDefault || allSession;
    }
};

using Vst3StateLayout = Vst3StateTest;
using Vst3StateRestore = Vst3StateTest;

TEST_F (Vst3StateLayout, ProcessorStateThenZeroThenPrivateTreeThenItsSizeThenTheMarker)
{
    // Saved with bypass on, so that the private tree has a value other than the default to show.
    auto instance = makeSessionInstance (true);
    const auto bytes = instance->saveState();
    const auto layout = splitComponentState (bytes);
    ASSERT_TRUE (layout.valid) << "the block does not end in a private-data trailer";

    // The processor's state: the parameter tree with one node per parameter, then the editor size.
    size_t used = 0;
    const auto processorTree = StoredTree::parse (bytes.data(), layout.processorSize, &used);
    ASSERT_TRUE (processorTree.has_value());
    // The parser must use up exactly the bytes in front of the trailer. Anything left over would
    // mean that the split is in the wrong place.
    EXPECT_EQ (used, layout.processorSize);
    EXPECT_EQ (processorTree->type, "Sonavex");
    EXPECT_TRUE (processorTree->properties.empty());
    // One node for each of the 31 parameters and the editor node at the end.
    ASSERT_EQ (processorTree->children.size(), 32u);
    EXPECT_EQ (processorTree->children.back().type, "editor");
    EXPECT_EQ (processorTree->children.back().getNumber ("size-x"), 900.0);
    EXPECT_EQ (processorTree->children.back().getNumber ("size-y"), 500.0);

    // JUCE's parameter state writes a "value" only for parameters that have been set since the
    // tree was made; a node without one restores its parameter's default.
    std::map<std::string, double> stored;
    std::set<std::string> ids;

    // The condition i + 1 < size leaves out the last child, the editor node.
    for (size_t i = 0; i + 1 < processorTree->children.size(); ++i)
    {
        const auto& node = processorTree->children[i];
        EXPECT_EQ (node.type, "PARAM");
        const auto id = node.getString ("id");
        ASSERT_TRUE (id.has_value()) << "node " << i;
        ids.insert (*id);

        if (const auto value = node.getNumber ("value"))
            stored[*id] = *value;
    }

    // There are 31 parameter nodes, so 31 different IDs also rule out a duplicate.
    ASSERT_EQ (ids.size(), 31u);

    for (const auto& parameter : expectedParameters())
        EXPECT_EQ (ids.count (parameter.id), 1u) << parameter.id;

    for (const auto& [id, value] : sessionSettings())
        EXPECT_EQ (stored.count (id), 1u) << id;

    // The tree holds plain values, not normalised ones: 3000 Hz, a gain of 1.5 for the output at
    // 0.75, and type 2 for 2/11.
    EXPECT_NEAR (stored["High Mids-frequency"], 3000.0, 1.0e-3);
    EXPECT_NEAR (stored["output"], 1.5, 1.0e-6);
    EXPECT_EQ (stored["Lowest-type"], 2.0);
    EXPECT_EQ (stored["Low-active"], 0.0);

    // 64-bit zero, the private tree, its size, the marker.
    const auto* zero = bytes.data() + layout.processorSize;
    EXPECT_TRUE (std::all_of (zero, zero + 8, [] (std::uint8_t b) { return b == 0; }));

    size_t privateUsed = 0;
    // The private tree begins right after the eight zero bytes and, like the processor's tree,
    // must fill its stated size exactly.
    const auto privateTree = StoredTree::parse (zero + 8, layout.privateSize, &privateUsed);
    ASSERT_TRUE (privateTree.has_value());
    EXPECT_EQ (privateUsed, layout.privateSize);
    EXPECT_EQ (privateTree->type, "JUCEPrivateData");
    ASSERT_EQ (privateTree->properties.size(), 1u);
    ASSERT_NE (privateTree->getProperty ("Bypass"), nullptr);
    EXPECT_EQ (std::get<bool> (*privateTree->getProperty ("Bypass")), true);
    EXPECT_TRUE (privateTree->children.empty());
    // Adds the parts up once more, so no byte of the block is unaccounted for.
    EXPECT_EQ (bytes.size(), layout.processorSize + 8 + layout.privateSize + 8 + 15);
}

TEST_F (Vst3StateRestore, SecondInstanceTakesEverythingAndSoundsTheSame)
{
    auto original = makeSessionInstance (false);
    const auto saved = original->saveState();

    auto restored = makeInstance();
    // Forgets the requests made during set-up, so that the check below sees what the restore
    // itself asked for.
    restored->handler->clear();
    EXPECT_EQ (restored->restoreState (saved), kResultTrue);

    expectSessionValues (*restored->controller);
    EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 0.0);
    // Without this request a host would go on showing the old values, as it has no other sign that
    // the controller's parameters have changed.
    EXPECT_TRUE (restored->handler->wasAskedToRestartWith (Vst::kParamValuesChanged));
    // Saving again must give the same bytes, so repeated saving and loading does not alter a
    // project.
    EXPECT_EQ (restored->saveState(), saved);

    // The controller keeps no state of its own.
    auto controllerState = owned (new MemoryStream());
    restored->controller->getState (controllerState);
    EXPECT_TRUE (controllerState->getBytes().empty());

    // Both start from silence: the original is restarted, which resets its filters.
    original->stopProcessing();
    ASSERT_TRUE (original->startProcessing (48000.0, 256));
    ASSERT_TRUE (restored->startProcessing (48000.0, 256));
    const auto input = stereoSine (2500.0, 48000.0, 4096, 0.3);
    // The instances share nothing, so the order in which the two calls run makes no difference.
    // Sixteen blocks must agree in every sample.
    EXPECT_EQ (restored->processSignal (input, 256), original->processSignal (input, 256));
}

TEST_F (Vst3StateRestore, BypassSurvivesSaveAndReload)
{
    auto original = makeSessionInstance (true);
    const auto saved = original->saveState();

    auto restored = makeInstance();
    restored->restoreState (saved);

    EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 1.0);
    expectSessionValues (*restored->controller);
    EXPECT_EQ (processorPart (restored->saveState()), processorPart (saved));

    ASSERT_TRUE (restored->startProcessing (48000.0, 256));
    const auto input = stereoSine (3000.0, 48000.0, 1024, 0.3);
    // The restored bypass must act in the processor too, not just show in the controller.
    EXPECT_EQ (restored->processSignal (input, 256), input);
}

TEST_F (Vst3StateRestore, BlockWithoutTheTrailerGoesToTheProcessorWhole)
{
    // As another wrapper would store it: the processor's state alone. Bypass is not touched.
    auto original = makeSessionInstance (false);
    // Cuts off the zero separator, the private tree, its size and the marker.
    const auto processorOnly = processorPart (original->saveState());

    auto restored = makeInstance();
    auto bypassOn = owned (new ParameterChanges());
    bypassOn->set (bypassId, 1.0);
    ASSERT_TRUE (restored->startProcessing (48000.0, 256));
    // Switches bypass on in the instance to be restored, by way of a processed block, so the check
    // at the end can tell "left alone" from "reset to off".
    restored->processSignal (stereoSine (100.0, 48000.0, 256, 0.1), 256, bypassOn);
    restored->stopProcessing();

    restored->restoreState (processorOnly);
    expectSessionValues (*restored->controller);
    EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 1.0);
}

TEST_F (Vst3StateRestore, ShortBlockGoesToTheProcessorWhole)
{
    // A 7-byte tree of type "Tiny": shorter than any trailer, so the processor gets it all and
    // makes it its state tree (any valid tree replaces the state, whatever its type).
    const std::vector<std::uint8_t> tiny { 'T', 'i', 'n', 'y', 0, 0, 0 };
    ASSERT_TRUE (StoredTree::parse (tiny.data(), tiny.size()).has_value());

    auto instance = makeInstance();
    instance->restoreState (tiny);

    const auto saved = instance->saveState();
    const auto tree = StoredTree::parse (saved.data(), splitComponentState (saved).processorSize);
    ASSERT_TRUE (tree.has_value());
    EXPECT_EQ (tree->type, "Tiny");
    // The plug-in fills the empty tree up again: the 31 parameter nodes and the editor node return
    // under the foreign type name.
    EXPECT_EQ (tree->children.size(), 32u);
    // The tiny tree holds no values, so the parameters are at their defaults.
    expectDefaultValues (*instance->controller);
}

TEST_F (Vst3StateRestore, TruncatedBlocksRestoreAllOrNothing)
{
    // Saved with bypass on, so a restored bypass would show up in the cut blocks, where it must
    // stay off.
    auto original = makeSessionInstance (true);
    const auto saved = original->saveState();
    const auto layout = splitComponentState (saved);
    ASSERT_TRUE (layout.valid);

    const size_t n = layout.processorSize;
    // The cuts sit on and around the borders of the parts: just short of the processor's tree,
    // exactly after it, inside and after the zero separator, and inside the private tree. The last
    // two lose the marker with one byte of the size, and the marker's final character.
    const size_t cuts[] { 1, 7, 22, 23, n / 2, n - 1, n, n + 4, n + 8, n + 20, saved.size() - 16, saved.size() - 1 };

    for (const auto cut : cuts)
    {
        SCOPED_TRACE ("first " + std::to_string (cut) + " of " + std::to_string (saved.size()) + " bytes");
        auto restored = makeInstance();
        restored->restoreState ({ saved.begin(), saved.begin() + (std::ptrdiff_t) cut });

        // A tree cut in the middle must not leave some parameters restored and others not. Cuts at
        // n or later hold the whole processor state, shorter ones do not.
        EXPECT_TRUE (showsDefaultsOrSession (*restored->controller));
        EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 0.0); // the trailer is incomplete

        // Still a working plug-in.
        ASSERT_TRUE (restored->startProcessing (48000.0, 256));
        AudioChannels output;
        EXPECT_EQ (restored->processBlock (stereoSine (1000.0, 48000.0, 256, 0.5), output), kResultTrue);
    }
}

TEST_F (Vst3StateRestore, EmptyAndForeignBlocksChangeNothing)
{
    // A fixed seed, so the noise is the same block in each run.
    std::mt19937 random (42);
    std::vector<std::uint8_t> noise (3000);
    std::generate (noise.begin(), noise.end(), [&] { return (std::uint8_t) random(); });

    // Sets a parameter by its true ID, so the change would show in the saved state if the text
    // were read as settings.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sonavex><PARAM id=\"output\" value=\"2\"/></Sonavex>";
    // Gives a block whose trailer is well formed, with n = 100 and p = 0, around a processor part
    // that is mere noise: 100 + 16 + 15 = 131 bytes.
    std::vector<std::uint8_t> foreignWithTrailer (noise.begin(), noise.begin() + 100);
    foreignWithTrailer.resize (foreignWithTrailer.size() + 16, 0); // zero, then a private size of 0
    // Going through std::string leaves out the terminating zero, which the marker in a real block
    // does not have.
    for (const char c : std::string ("JUCEPrivateData"))
        foreignWithTrailer.push_back ((std::uint8_t) c);

    const std::pair<const char*, std::vector<std::uint8_t>> blocks[] {
        { "empty", {} },
        { "one byte", { 0x53 } },
        { "noise", noise },
        { "XML text", { xml.begin(), xml.end() } },
        { "zeros", std::vector<std::uint8_t> (4096, 0) },
        { "ones", std::vector<std::uint8_t> (64, 0xff) },
        { "noise with an empty trailer", foreignWithTrailer },
    };

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        auto instance = makeInstance();
        // Taken from the same instance just before the restore, so the comparison shows any change
        // the block makes, in the processor's part as well as in the private one.
        const auto before = instance->saveState();

        instance->restoreState (block);

        EXPECT_EQ (instance->saveState(), before);
        expectDefaultValues (*instance->controller);
    }
}

TEST_F (Vst3StateRestore, ForgedTrailerSizeIsIgnoredAndTheProcessorStateStillLoads)
{
    // JUCE's wrapper trusts the size before the marker; a project file may carry any value there
    // (0x7ffffff0 made it read 2 GB from before the block and crash the host). The module cuts
    // such a trailer: the processor's state loads, the private data (bypass) is left alone.
    auto original = makeSessionInstance (true);
    const auto saved = original->saveState();
    ASSERT_TRUE (splitComponentState (saved).valid);

    // The size field is the eight bytes in front of the 15-character marker.
    const auto sizeField = saved.size() - 15 - 8;
    // The largest size that fits is sizeField - 8, which leaves room for the zero separator and no
    // processor state. The entry with sizeField - 7 is one more than that, so this pins the limit
    // to the byte; the others lie further out or are negative.
    const std::pair<const char*, std::int64_t> forgedSizes[] {
        { "0x7ffffff0", 0x7ffffff0 },
        { "larger than the block", (std::int64_t) saved.size() + 1 },
        { "reaching the block's start", (std::int64_t) sizeField },
        { "reaching into the zero separator", (std::int64_t) sizeField - 7 },
        { "minus one", -1 },
        { "most negative", std::numeric_limits<std::int64_t>::min() },
        { "largest", std::numeric_limits<std::int64_t>::max() },
    };

    for (const auto& [name, forgedSize] : forgedSizes)
    {
        SCOPED_TRACE (name);
        auto forged = saved;
        std::memcpy (forged.data() + sizeField, &forgedSize, 8); // little-endian host

        auto restored = makeInstance();
        restored->restoreState (forged);

        expectSessionValues (*restored->controller);
        // The original was saved with bypass on, so 0 shows that the private data was not applied.
        EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 0.0);
        // Just the processor parts are compared, because the private part must differ: bypass was
        // on in the saved block and is off here.
        EXPECT_EQ (processorPart (restored->saveState()), processorPart (saved));

        // A restored state is not enough; the instance must also still process audio.
        ASSERT_TRUE (restored->startProcessing (48000.0, 256));
        AudioChannels output;
        EXPECT_EQ (restored->processBlock (stereoSine (1000.0, 48000.0, 256, 0.5), output), kResultTrue);
    }
}

TEST_F (Vst3StateRestore, SoundTrailersStillApplyAndRoundTripByteForByte)
{
    auto original = makeSessionInstance (true);
    const auto saved = original->saveState();

    // As saved, and once more behind a forged trailer appended to it: the forged one is cut,
    // the sound one under it applies as before.
    auto appended = saved;
    const std::int64_t forgedSize = 0x7ffffff0;
    // Appends the size and then the marker, 23 bytes in all. What remains when they are cut is the
    // saved block, byte for byte, with its own trailer at the end.
    appended.insert (appended.end(), reinterpret_cast<const std::uint8_t*> (&forgedSize),
                     reinterpret_cast<const std::uint8_t*> (&forgedSize) + 8);
    for (const char c : std::string ("JUCEPrivateData"))
        appended.push_back ((std::uint8_t) c);

    const std::vector<std::uint8_t>* blocks[] { &saved, &appended };

    for (const auto* block : blocks)
    {
        auto restored = makeInstance();
        EXPECT_EQ (restored->restoreState (*block), kResultTrue);
        expectSessionValues (*restored->controller);
        EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 1.0);
        // Both blocks must save as the original did, so the forged trailer is not carried along
        // into the next project file.
        EXPECT_EQ (restored->saveState(), saved);
    }

    // A trailer that fits exactly, with no processor state before it: only the bypass applies.
    const auto layout = splitComponentState (saved);
    // Starts at the zero separator, so here n is 0 and the private size is the largest that the
    // length of the block allows.
    const std::vector<std::uint8_t> trailerOnly (saved.begin() + (std::ptrdiff_t) layout.processorSize, saved.end());
    auto restored = makeInstance();
    restored->restoreState (trailerOnly);
    EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 1.0);
    // With no processor state in the block, the parameters stay as they were in the new instance.
    expectDefaultValues (*restored->controller);
}

TEST_F (Vst3StateRestore, ForgedPrivateTreeIsIgnored)
{
    // The size fits, but the private tree claims 2^31 - 1 properties: JUCE's reader would trust
    // the count and loop two billion times; the module treats the block as one without private data.
    auto original = makeSessionInstance (true);
    auto forged = original->saveState();
    const auto layout = splitComponentState (forged);
    ASSERT_TRUE (layout.valid);

    // Skips the processor's state, the eight zero bytes, and the type name of the private tree
    // with its terminating zero. The number of properties comes next.
    const auto propertyCount = layout.processorSize + 8 + std::string ("JUCEPrivateData").size() + 1;
    // JUCE's compressed integer: the first byte says that four bytes follow, and these are
    // 0x7fffffff with the low byte first.
    const std::uint8_t hugeCount[] { 4, 0xff, 0xff, 0xff, 0x7f };
    // Makes sure that the five bytes written below stay inside the private tree, so the size and
    // the marker remain intact and the trailer still looks valid from outside.
    ASSERT_LT (propertyCount + sizeof (hugeCount), layout.processorSize + 8 + layout.privateSize);
    std::memcpy (forged.data() + propertyCount, hugeCount, sizeof (hugeCount));

    auto restored = makeInstance();
    restored->restoreState (forged);
    // The processor's state in front of the damaged tree must load as usual.
    expectSessionValues (*restored->controller);
    EXPECT_EQ (restored->controller->getParamNormalized (bypassId), 0.0);
}

TEST_F (Vst3Factory, ComponentIsOneObjectWhicheverInterfaceTheHostAsks)
{
    // The component is handed out behind the module's state guard: every interface a host gets
    // from it must lead back to the same object, never around the guard to JUCE's component.
    auto instance = makeInstance();

    // By the rules of queryInterface, asking any interface of an object for FUnknown gives the
    // same pointer, so that pointer stands for the object. It is released before it is returned,
    // which is fine for comparing: the instance keeps the object alive.
    const auto identityOf = [] (FUnknown* object)
    {
        FUnknown* identity = nullptr;
        EXPECT_EQ (object->queryInterface (FUnknown::iid, reinterpret_cast<void**> (&identity)), kResultOk);
        identity->release();
        return identity;
    };

    const FUID* interfaces[] { &IPluginBase::iid, &Vst::IComponent::iid, &Vst::IAudioProcessor::iid, &Vst::IUnitInfo::iid,
                               &Vst::IConnectionPoint::iid, &Vst::IProcessContextRequirements::iid };
    const auto identity = identityOf (instance->component);

    for (const auto* interfaceId : interfaces)
    {
        FUnknown* viaInterface = nullptr;
        ASSERT_EQ (instance->component->queryInterface (interfaceId->toTUID(), reinterpret_cast<void**> (&viaInterface)), kResultOk);
        // Another pointer here would mean that this interface belongs to a different object, one
        // that the guard does not stand in front of.
        EXPECT_EQ (identityOf (viaInterface), identity);

        Vst::IComponent* componentAgain = nullptr;
        // The way back is tested too: from each interface a host must reach the very component
        // pointer it started with.
        ASSERT_EQ (viaInterface->queryInterface (Vst::IComponent::iid, reinterpret_cast<void**> (&componentAgain)), kResultOk);
        EXPECT_EQ (componentAgain, instance->component.get());
        componentAgain->release();
        viaInterface->release();
    }

    // No controller, as JUCE's component is none.
    FUnknown* controller = nullptr;
    EXPECT_NE (instance->component->queryInterface (Vst::IEditController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
}

//==================================================================================================
TEST_F (Vst3View, EditorViewOnlyForTheEditorTypeAndTheX11WindowType)
{
    auto instance = makeInstance();
    auto& controller = *instance->controller;

    // Any name but the editor's gives no view, and neither does a null name.
    EXPECT_EQ (controller.createView ("parameters"), nullptr);
    EXPECT_EQ (controller.createView (nullptr), nullptr);

    auto view = owned (controller.createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeNSView), kResultFalse);
    // Attaching needs a parent window, so a null one is refused even for the supported window
    // type.
    EXPECT_EQ (view->attached (nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);

    EXPECT_EQ (controller.createView (Vst::ViewType::kEditor), nullptr); // one editor at a time
    // Drops the last reference to the view. The controller can then hand out a new one, as the
    // next step shows.
    view = nullptr;

    auto reopened = owned (controller.createView (Vst::ViewType::kEditor));
    EXPECT_NE (reopened, nullptr);
}

TEST_F (Vst3View, EditorEmbedsIntoTheHostsX11Window)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display (DISPLAY: the fixture's Xvfb)";

    // Larger than the 900 by 500 editor, so the editor fits into it whole.
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 800, 0, 0, 0);
    XMapWindow (display, parent);
    // The view is given just the window's ID and reaches the server over a connection of its own.
    // The window must therefore exist on the server before the view is attached.
    XSync (display, False);

    const auto childWindows = [&]
    {
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, parent, &root, &parentOfParent, &children, &count);
        // With no children the pointer is null and the count 0, which makes an empty range.
        std::vector<Window> result (children, children + count);

        // The list belongs to the caller, but there is none to free when the window has no
        // children.
        if (children != nullptr)
            XFree (children);

        return result;
    };

    {
        auto instance = makeInstance();
        // Declared between the instance and the view, so the frame outlives the view that uses it.
        auto frame = std::make_unique<PlugFrame>();
        auto view = owned (instance->controller->createView (Vst::ViewType::kEditor));
        ASSERT_NE (view, nullptr);

        // The frame comes before attached, because the plug-in finds the host's event loop through
        // it and needs that loop once it has a window.
        ASSERT_EQ (view->setFrame (frame.get()), kResultTrue);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_GT (frame->getNumEventHandlers(), 0); // the plug-in runs on the host's loop

        const auto isShown = [&]
        {
            for (const auto child : childWindows())
            {
                XWindowAttributes attributes {};
                XGetWindowAttributes (display, child, &attributes);

                // The width test skips small helper windows; the editor is expected to be far
                // wider than 100 pixels.
                if (attributes.map_state == IsViewable && attributes.width > 100)
                    return true;
            }

            return false;
        };

        // The editor draws and maps its window from the host's loop, so the loop has to run for it
        // to appear. The condition ends the wait early; ten seconds is the limit.
        EXPECT_TRUE (frame->runUntil (isShown, std::chrono::seconds (10)));

        ViewRect size {};
        ASSERT_EQ (view->getSize (&size), kResultTrue);
        EXPECT_EQ (size.getWidth(), 900);
        EXPECT_EQ (size.getHeight(), 500);

        // The reverse of the set-up: detach from the window, take the frame away, then release the
        // view, while frame and instance still exist.
        EXPECT_EQ (view->removed(), kResultTrue);
        view->setFrame (nullptr);
        view = nullptr;
    }

    XSync (display, False);
    // Checked after the instance has gone as well, so a window left behind by any part of the
    // plug-in would be found here.
    EXPECT_TRUE (childWindows().empty());

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
