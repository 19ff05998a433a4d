// The module as a host sees it: loaded with the platform's loader, registered through a
// recording collection, instances created through the registered creation procedures.

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "AaxTestSupport.h"
#include "HostInstance.h"
#include "StemFormatSupport.h"
#include "packaging/aax/layer/FourCharCode.h"
#include "packaging/aax/layer/StemFormat.h"

using namespace aaxlayer;

namespace
{
    // What one registered component must declare. There is a single stemFormat because the layouts
    // are symmetric: the test expects it as both the input and the output format.
    struct ExpectedComponent
    {
        uint32_t stemFormat;
        uint32_t nativeID;
        uint32_t audioSuiteID;
    };

    // Every symmetric layout in walking order, with the IDs of JUCE's plug-in ID scheme.
    const std::vector<ExpectedComponent> allSymmetricComponents {
        { stemMono,        fourCharCode ("jcbb"), fourCharCode ("jybb") },
        { stemStereo,      fourCharCode ("jccc"), fourCharCode ("jycc") },
        { stemLCR,         fourCharCode ("jcdd"), fourCharCode ("jydd") },
        { stemLCRS,        fourCharCode ("jcee"), fourCharCode ("jyee") },
        { stemQuad,        fourCharCode ("jcff"), fourCharCode ("jyff") },
        { stem5_0,         fourCharCode ("jcgg"), fourCharCode ("jygg") },
        { stem5_1,         fourCharCode ("jchh"), fourCharCode ("jyhh") },
        { stem6_0,         fourCharCode ("jcii"), fourCharCode ("jyii") },
        { stem6_1,         fourCharCode ("jcjj"), fourCharCode ("jyjj") },
        { stem7_0SDDS,     fourCharCode ("jcmm"), fourCharCode ("jymm") },
        { stem7_1SDDS,     fourCharCode ("jcnn"), fourCharCode ("jynn") },
        { stem7_0DTS,      fourCharCode ("jckk"), fourCharCode ("jykk") },
        { stem7_1DTS,      fourCharCode ("jcll"), fourCharCode ("jyll") },
        { stem7_0_2,       fourCharCode ("jcoo"), fourCharCode ("jyoo") },
        { stem7_1_2,       fourCharCode ("jcpp"), fourCharCode ("jypp") },
        { stemAmbisonics1, fourCharCode ("jcqq"), fourCharCode ("jyqq") },
        { stemAmbisonics2, fourCharCode ("jcrr"), fourCharCode ("jyrr") },
        { stemAmbisonics3, fourCharCode ("jcss"), fourCharCode ("jyss") },
    };

    // The first count entries of the table, which works as a set of layouts only because the table
    // keeps the walking order. count must not exceed the table's 18 entries, as the iterator
    // arithmetic has no check.
    std::vector<ExpectedComponent> firstComponents (size_t count)
    {
        return { allSymmetricComponents.begin(), allSymmetricComponents.begin() + (long) count };
    }

    // Collected from the table itself, so the "AllFormats" case supports exactly the layouts it
    // expects, also after an entry is added.
    std::set<uint32_t> allStemFormats()
    {
        std::set<uint32_t> formats;

        for (const auto& component : allSymmetricComponents)
            formats.insert (component.stemFormat);

        return formats;
    }

    // Gives null both for a failed registration and for any number of effects other than one, so
    // callers need a single null check. The pointer comes out of the collection, so keep the
    // collection alive while using it.
    const RecordingEffectDescriptor* getEffect (const RecordingCollection* collection)
    {
        return collection != nullptr && collection->effects.size() == 1 ? collection->effects.front().descriptor : nullptr;
    }
}

//==================================================================================================
TEST (AaxModule, EntryPointsAnswerLikeTheSdkLayer)
{
    auto& module = LoadedModule::get();
    ASSERT_TRUE (module.isReady()) << module.getError();

    // The version is packed into 64 bits, the major part in the upper half: (2 << 32) | 3 is what
    // the two masks below take apart.
    uint64_t version = 0;
    EXPECT_EQ (module.getSdkVersion (&version), ok);
    EXPECT_EQ (version >> 32, 2u);
    EXPECT_EQ (version & 0xffffffffu, 3u);
    EXPECT_EQ (module.getSdkVersion (nullptr), invalidArgument);

    // The out pointer starts at a non-null address, so the null check below proves that the
    // refused call cleared it and did not merely leave it alone.
    void* object = &version;
    EXPECT_EQ (module.registerComponent (module.getHost(), 0, &object), notAvailable);
    EXPECT_EQ (object, nullptr);

    // Made non-null again, since the previous call has just cleared it.
    object = &version;
    const uint8_t classID[16] {};
    EXPECT_EQ (module.getClassFactory (module.getHost(), classID, &object), notAvailable);
    EXPECT_EQ (object, nullptr);

    EXPECT_EQ (module.registerPlugin (module.getHost(), nullptr), invalidArgument);
}

// The module answers busy while an instance exists and ok otherwise. The collection lives through
// all three checks, so holding a registration must not count as a live object.
TEST (AaxModule, CanUnloadOnlyWithoutLiveObjects)
{
    auto& module = LoadedModule::get();
    auto collection = registerPlugin();
    auto* effect = getEffect (collection.get());
    ASSERT_NE (effect, nullptr);

    // The description's temporary processor is gone once the registration returns.
    EXPECT_EQ (module.canUnloadNow (module.getHost()), ok);

    {
        // The inner scope destroys the instance before the last check, which shows that the count
        // of live objects also goes down again.
        HostInstance instance (*effect, stemStereo);
        ASSERT_TRUE (instance.isValid());
        EXPECT_EQ (module.canUnloadNow (module.getHost()), busy);
    }

    EXPECT_EQ (module.canUnloadNow (module.getHost()), ok);
}

//==================================================================================================
TEST (AaxRegistration, DescribesThePackageAndItsOneEffect)
{
    auto collection = registerPlugin();
    ASSERT_NE (collection, nullptr) << LoadedModule::get().getError();

    // Has to be an ASSERT: front() on an empty list would be undefined, and getEffect below would
    // return null.
    ASSERT_EQ (collection->effects.size(), 1u);
    EXPECT_EQ (collection->effects.front().identifier, "com.calverin.sonavex");
    EXPECT_EQ (collection->manufacturer, "Calverin");
    EXPECT_EQ (collection->packageNames, (std::vector<std::string> { "Sonavex", "Sonavex" }));
    EXPECT_EQ (collection->packageVersion, 0x010101u);

    auto* effect = getEffect (collection.get());
    EXPECT_EQ (effect->names, (std::vector<std::string> { "Sonavex" }));
    EXPECT_EQ (effect->categories, (std::vector<uint32_t> { 1 }));
    EXPECT_EQ (effect->numMeters, 0);
    EXPECT_NE (effect->parametersCreator, nullptr);
    EXPECT_NE (effect->viewCreator, nullptr);
}

// One host's answer about layouts and the components that must follow from it. With
// givesInformation false the host passes no support object at all and the supported set is not
// used, which differs from a host that answers but supports nothing.
struct HostSupportCase
{
    const char* name;
    bool givesInformation;
    std::set<uint32_t> supported;
    std::vector<ExpectedComponent> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
static void PrintTo (const HostSupportCase& c, std::ostream* os) { *os << c.name; }

class AaxComponents : public testing::TestWithParam<HostSupportCase> {};

TEST_P (AaxComponents, OneSymmetricComponentPerSupportedLayout)
{
    const auto& param = GetParam();
    const StemFormatSupport support (param.supported);
    // A null pointer stands for a host that gives no information. The support object is declared
    // before the collection, so it also outlives it.
    auto collection = registerPlugin (param.givesInformation ? &support : nullptr);
    auto* effect = getEffect (collection.get());
    ASSERT_NE (effect, nullptr);

    // Components are compared by index, so both their number and their order count. The ASSERT
    // keeps the loop below from reading past the end of a shorter list.
    ASSERT_EQ (effect->components.size(), param.expected.size());
    std::set<std::pair<uint32_t, uint32_t>> idPairs;

    for (size_t i = 0; i < param.expected.size(); ++i)
    {
        // Adds the index to each failure message in the loop, which would otherwise look the same
        // for every layout.
        SCOPED_TRACE ("component " + std::to_string (i));
        const auto& expected = param.expected[i];
        const auto* component = effect->components[i];

        ASSERT_EQ (component->procedures.size(), 1u);
        EXPECT_NE (component->procedures.front().first, nullptr);
        EXPECT_EQ (component->procedures.front().second->numDuplicates, 0);
        EXPECT_EQ (component->bypassParameter, "MasterBypassID");

        // The whole map is compared, so a component with one property too many fails just as one
        // with a missing or wrong property does.
        const std::map<PropertyID, uint32_t> expectedProperties {
            { propertyManufacturerID,     0x4376726Eu },
            { propertyProductID,          0x536E7678u },
            { propertyCanBypass,          1u },
            { propertyInputStemFormat,    expected.stemFormat },
            { propertyOutputStemFormat,   expected.stemFormat },
            { propertyNativePluginID,     expected.nativeID },
            { propertyAudioSuitePluginID, expected.audioSuiteID },
            { propertyMultiMono,          1u },
        };
        EXPECT_EQ (component->getProperties(), expectedProperties);

        idPairs.emplace (expected.nativeID, expected.audioSuiteID);
    }

    // A set drops duplicates, so the sizes agree only if no two layouts share a pair of IDs. The
    // pairs come from the expected values, which the map comparison has already tied to the
    // registered ones.
    EXPECT_EQ (idPairs.size(), param.expected.size());
    // Mixed layouts must stay unregistered in every case, including those where the host supports
    // mono and stereo separately.
    EXPECT_EQ (effect->findComponent (stemMono, stemStereo), nullptr);
    EXPECT_EQ (effect->findComponent (stemStereo, stemMono), nullptr);
}

// The four cases separate no answer from an empty one. A host without information gets the first
// 13 layouts, up to stem7_1DTS, while one that lists every format gets all 18, and one that lists
// none gets no component.
INSTANTIATE_TEST_SUITE_P (HostSupport, AaxComponents, testing::Values (
    HostSupportCase { "NoInformation", false, {}, firstComponents (13) },
    HostSupportCase { "AllFormats", true, allStemFormats(), allSymmetricComponents },
    HostSupportCase { "MonoAndStereoOnly", true, { stemMono, stemStereo }, firstComponents (2) },
    HostSupportCase { "NothingSupported", true, {}, {} }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==================================================================================================
// One stereo instance of the registered effect.
class AaxInstance : public testing::Test
{
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body, so the tests can use effect and
    // instance without checking them again.
    void SetUp() override
    {
        collection = registerPlugin();
        effect = getEffect (collection.get());
        ASSERT_NE (effect, nullptr) << LoadedModule::get().getError();
        instance = std::make_unique<HostInstance> (*effect, stemStereo);
        ASSERT_TRUE (instance->isValid());
    }

    // Ends the instance while the collection that its effect came from still exists. It also runs
    // after a failed SetUp, where resetting an empty pointer does nothing.
    void TearDown() override { instance.reset(); }

    EffectParameters& parameters() { return instance->getParameters(); }

    // The 64-byte buffer has room for the default 31 characters and the terminator, so only
    // maxCharacters can shorten the text here. EXPECT is used because ASSERT cannot appear in a
    // function that returns a value.
    std::string valueText (const char* identifier, double value, int maxCharacters = 31)
    {
        char text[64] {};
        EXPECT_EQ (parameters().getValueText (identifier, value, maxCharacters, text, sizeof (text)), ok);
        return text;
    }

    std::unique_ptr<RecordingCollection> collection;
    const RecordingEffectDescriptor* effect = nullptr;
    std::unique_ptr<HostInstance> instance;
};

TEST_F (AaxInstance, ParameterListIsTheProcessorsThenMasterBypass)
{
    // 32 is the output, six bands of five parameters each, and the bypass: 1 + 6 * 5 + 1.
    ASSERT_EQ (parameters().getNumParameters(), 32);

    std::vector<std::string> expectedIdentifiers { "output" };

    // This nesting fixes the index of each parameter as 1 + 5 * band + position: "Low Mids-gain"
    // is band 2, position 3, so index 16 - 2 = 14. The fixed indices 1 and 5 further down rely on
    // it.
    for (auto prefix : { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" })
        for (auto suffix : { "type", "frequency", "quality", "gain", "active" })
            expectedIdentifiers.push_back (std::string (prefix) + "-" + suffix);

    expectedIdentifiers.push_back ("MasterBypassID");
    EXPECT_EQ (instance->getIdentifiers(), expectedIdentifiers);

    // Stops before index 31, the master bypass, which is checked on its own below.
    for (int32_t i = 0; i < 31; ++i)
    {
        ParameterInfo info;
        ASSERT_EQ (parameters().getParameterInfo (i, &info), ok);
        SCOPED_TRACE (info.identifier);

        double value = -1.0;
        ASSERT_EQ (parameters().getParameterValue (info.identifier, &value), ok);
        EXPECT_NEAR (info.defaultValue, value, 1.0e-6);   // a new instance stands at its defaults
        // The loop covers the discrete and boolean parameters too, so even an on/off switch has to
        // report at least 2048 steps.
        EXPECT_GE (info.numSteps, 2048);
        EXPECT_TRUE (info.automatable);
        EXPECT_LE (std::strlen (info.name), 31u);
        EXPECT_LE (std::strlen (info.shortName), 4u);
        // The short name has to be the beginning of the full one, as "Outp" is of "Output".
        EXPECT_EQ (std::string (info.name).substr (0, std::strlen (info.shortName)), info.shortName);
    }

    ParameterInfo type, active, output, bypass;
    parameters().getParameterInfo (1, &type);
    parameters().getParameterInfo (5, &active);
    parameters().getParameterInfo (0, &output);
    ASSERT_EQ (parameters().getParameterInfo (31, &bypass), ok);
    // Reuses the struct that index 31 has just filled. The bypass checks below still read it, so a
    // refused call must leave its contents alone.
    EXPECT_EQ (parameters().getParameterInfo (32, &bypass), invalidArgument);

    EXPECT_STREQ (output.name, "Output");
    EXPECT_STREQ (output.shortName, "Outp");
    EXPECT_FALSE (output.discrete);
    EXPECT_TRUE (type.discrete);
    EXPECT_STREQ (type.name, "Filter Type");
    EXPECT_TRUE (active.boolean);

    EXPECT_STREQ (bypass.identifier, "MasterBypassID");
    EXPECT_STREQ (bypass.name, "Master Bypass");
    EXPECT_TRUE (bypass.boolean);
    EXPECT_EQ (bypass.defaultValue, 0.0);
}

// The set merges equal hashes, so a collision between any two of the 32 identifiers makes it
// smaller than 32.
TEST_F (AaxInstance, IdentifiersHashToDistinctValues)
{
    std::set<uint32_t> hashes;

    for (const auto& identifier : instance->getIdentifiers())
        hashes.insert (hashIdentifier (identifier));

    EXPECT_EQ (hashes.size(), 32u);
}

TEST_F (AaxInstance, TextsComeFromTheParametersOwnConversions)
{
    // The inverse of a linear range from 20 to 20000 Hz: 20 Hz gives 0, 20000 Hz gives 1, and 250
    // Hz gives 230 / 19980, about 0.0115.
    const auto frequency = [] (double hz) { return (hz - 20.0) / 19980.0; };

    // The normalised output covers gains from 0 to 2. So 0.5 is gain 1, or 0 dB, and 1.0 is gain
    // 2, about 6.02 dB, shown with one decimal.
    EXPECT_EQ (valueText ("output", 0.5), "0.0 dB");
    EXPECT_EQ (valueText ("output", 1.0), "6.0 dB");
    EXPECT_EQ (valueText ("Low-frequency", frequency (250.0)), "250 Hz");
    EXPECT_EQ (valueText ("Highest-frequency", frequency (12000.0)), "12.00 kHz");
    // The character limit cuts the text and still succeeds: "12.00 kHz" keeps its first five
    // characters.
    EXPECT_EQ (valueText ("Highest-frequency", frequency (12000.0), 5), "12.00");
    EXPECT_EQ (valueText ("Lowest-type", 1.0 / 11.0), "High Pass");
    EXPECT_EQ (valueText ("Lowest-active", 1.0), "active");
    EXPECT_EQ (valueText ("Lowest-active", 0.0), "bypassed");
    EXPECT_EQ (valueText ("MasterBypassID", 1.0), "On");

    double value = -1.0;
    EXPECT_EQ (parameters().getValueFromText ("Low-frequency", "2.5 kHz", &value), ok);
    EXPECT_NEAR (value, frequency (2500.0), 1.0e-5);
    EXPECT_EQ (parameters().getValueFromText ("output", "-6.0 dB", &value), ok);
    EXPECT_NEAR (value, 0.25, 1.0e-6);   // 0.501 snapped to the 0.01 steps of 0..2
    EXPECT_EQ (parameters().getValueFromText ("Lowest-active", "bypassed", &value), ok);
    EXPECT_EQ (value, 0.0);

    // Unlike the character limit, a buffer that is too small is an error: "0.0 dB" needs seven
    // bytes with its terminator and only four are offered.
    char tiny[4] {};
    EXPECT_EQ (parameters().getValueText ("output", 0.5, 31, tiny, sizeof (tiny)), bufferTooSmall);
}

// The identifiers include an empty one, one that differs only in case and one that is a near miss,
// and all four calls that take an identifier must refuse them.
TEST_F (AaxInstance, UnknownIdentifiersAreRefused)
{
    const auto before = instance->getValues();

    // "outpvU" has the hash of "output": the lookup must not stop at the hash.
    for (auto identifier : { "", "nope", "Output", "Lows-gain", "outpvU" })
    {
        SCOPED_TRACE (identifier);
        double value = 0.0;
        char text[32] {};
        EXPECT_EQ (parameters().setParameterValue (identifier, 0.3), unknownParameter);
        EXPECT_EQ (parameters().getParameterValue (identifier, &value), unknownParameter);
        EXPECT_EQ (parameters().getValueText (identifier, 0.3, 31, text, sizeof (text)), unknownParameter);
        EXPECT_EQ (parameters().getValueFromText (identifier, "1", &value), unknownParameter);
    }

    // Confirms that the collision is real. If the hash function changes, this fails, and another
    // colliding identifier is needed for the loop above to keep testing the lookup.
    ASSERT_EQ (hashIdentifier ("outpvU"), hashIdentifier ("output"));
    EXPECT_EQ (parameters().setParameterValue (nullptr, 0.3), unknownParameter);
    EXPECT_EQ (instance->getValues(), before);
}

TEST_F (AaxInstance, HostChangesReachTheProcessorWithoutEcho)
{
    // Clears anything reported while the instance was being created, so that the count below
    // belongs to this one change.
    instance->getHost().clearReports();
    ASSERT_EQ (parameters().setParameterValue ("Low Mids-gain", 0.75), ok);

    double value = 0.0;
    parameters().getParameterValue ("Low Mids-gain", &value);
    EXPECT_NEAR (value, 0.75, 1.0e-4);   // snapped to the parameter's steps
    // The host already knows the value it has set. Reporting it back would be an echo, whereas
    // restoring a chunk does have to report, as the state tests check.
    EXPECT_EQ (instance->getHost().numReports, 0);
}

// A host's value that is not finite is refused at the parameter entry: every parameter, and so
// the audio, stays as it was.
TEST_F (AaxInstance, NonFiniteValuesAreRefusedAndChangeNothing)
{
    // The reference gets the same valid change but none of the refused values, so it supplies the
    // audio the tested instance must still produce.
    HostInstance reference (*effect, stemStereo);
    ASSERT_TRUE (reference.isValid());

    for (auto* target : { instance.get(), &reference })
        ASSERT_EQ (target->getParameters().setParameterValue ("Low Mids-gain", 0.75), ok);

    const auto before = instance->getValues();
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // Goes through all identifiers, so the master bypass has to refuse these values as well.
    for (const auto& identifier : instance->getIdentifiers())
        for (auto value : { nan, inf, -inf })
            EXPECT_EQ (parameters().setParameterValue (identifier.c_str(), value), invalidArgument) << identifier << " " << value;

    EXPECT_EQ (instance->getValues(), before);

    const auto input = makeNoise (2, 512);
    // Exact equality is fair here: neither instance has processed anything before, so both start
    // from the same filter state.
    EXPECT_EQ (instance->process (input), reference.process (input));
}

//==================================================================================================
struct BypassCase
{
    const char* name;
    uint32_t stemFormat;
};

static void PrintTo (const BypassCase& c, std::ostream* os) { *os << c.name; }

class AaxBypass : public testing::TestWithParam<BypassCase> {};

// Runs bypass on and off again on a single instance, so the later steps also see whatever the
// first buffer left behind.
TEST_P (AaxBypass, MasterBypassPassesAudioThroughUnchanged)
{
    auto collection = registerPlugin();
    auto* effect = getEffect (collection.get());
    ASSERT_NE (effect, nullptr);

    HostInstance instance (*effect, GetParam().stemFormat);
    ASSERT_TRUE (instance.isValid());

    const auto input = makeNoise (instance.getNumChannels(), 512);
    const auto processed = instance.process (input);
    EXPECT_NE (processed, input);   // the default bands change noise

    ASSERT_EQ (instance.setParameter ("MasterBypassID", 1.0), ok);
    // Compared bit for bit on the first buffer after the switch, which leaves no room for a fade,
    // a delay or a rounding error.
    EXPECT_EQ (instance.process (input), input);

    ASSERT_EQ (instance.setParameter ("MasterBypassID", 0.0), ok);
    // Leaving bypass must bring the processing back, so bypass cannot be a one-way switch.
    EXPECT_NE (instance.process (input), input);
}

INSTANTIATE_TEST_SUITE_P (Layouts, AaxBypass, testing::Values (BypassCase { "Mono", stemMono },
                                                               BypassCase { "Stereo", stemStereo },
                                                               BypassCase { "Surround5_1", stem5_1 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (AaxInstance, BufferThatGrowsMidPlayIsProcessedInFull)
{
    // Bands off and the output at half gain: the correct output is exactly half the input.
    for (auto prefix : { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" })
        ASSERT_EQ (instance->setParameter (std::string (prefix) + "-active", 0.0), ok);

    // On the gain range of 0 to 2, a normalised 0.25 is a gain of 0.5.
    ASSERT_EQ (instance->setParameter ("output", 0.25), ok);

    // One instance takes all lengths in turn. They grow, drop to 333 and then jump to the largest,
    // so a working buffer sized by the first or the previous call would leave the tail of a later
    // block wrong.
    for (int length : { 256, 512, 4096, 333, 8192 })
    {
        SCOPED_TRACE (length);
        // The length doubles as the seed, so each block has its own noise and leftovers from an
        // earlier block cannot pass as correct output.
        const auto input = makeNoise (2, length, (unsigned) length);
        const auto output = instance->process (input);

        for (size_t ch = 0; ch < input.size(); ++ch)
            for (size_t i = 0; i < input[ch].size(); ++i)
                ASSERT_NEAR (output[ch][i], 0.5f * input[ch][i], 1.0e-6f) << "channel " << ch << ", sample " << i;
    }
}

//==================================================================================================
class AaxState : public AaxInstance
{
protected:
    // Follows the host's order: ask for the size, provide that much memory, then fetch. The
    // announced and the written size must agree, otherwise the vector would end in bytes that the
    // module never wrote.
    std::vector<uint8_t> getChunk (HostInstance& from, uint32_t chunkID)
    {
        uint32_t size = 0;
        EXPECT_EQ (from.getParameters().getChunkSize (chunkID, &size), ok);
        std::vector<uint8_t> data (size);
        uint32_t written = 0;
        EXPECT_EQ (from.getParameters().getChunk (chunkID, data.data(), size, &written), ok);
        EXPECT_EQ (written, size);
        return data;
    }

    // Touches a type, a gain, a frequency, an on/off switch and the output, so each kind of
    // parameter except quality takes part. A failed ASSERT leaves only this helper, not the test
    // that called it.
    void changeSomeParameters (HostInstance& target)
    {
        ASSERT_EQ (target.setParameter ("Lowest-type", 7.0 / 11.0), ok);
        ASSERT_EQ (target.setParameter ("Low Mids-gain", 0.8), ok);
        ASSERT_EQ (target.setParameter ("High-frequency", 0.4), ok);
        ASSERT_EQ (target.setParameter ("Highest-active", 0.0), ok);
        ASSERT_EQ (target.setParameter ("output", 0.3), ok);
    }

    static constexpr uint32_t juceChunk = fourCharCode ("juce");
    static constexpr uint32_t valuesChunk = fourCharCode ("pval");
};

TEST_F (AaxState, JuceChunkIsLastInTheList)
{
    ASSERT_EQ (parameters().getNumChunks(), 2);
    uint32_t first = 0, last = 0;
    EXPECT_EQ (parameters().getChunkID (0, &first), ok);
    EXPECT_EQ (parameters().getChunkID (1, &last), ok);
    EXPECT_EQ (first, valuesChunk);
    EXPECT_EQ (last, juceChunk);
    EXPECT_EQ (parameters().getChunkID (2, &last), invalidArgument);

    uint32_t size = 0;
    // Even when the buffer is refused, the call has to report a size, which is why size starts at
    // 0 and must end above it.
    EXPECT_EQ (parameters().getChunk (juceChunk, nullptr, 0, &size), bufferTooSmall);
    EXPECT_GT (size, 0u);
}

// Restoring has two effects to check: the parameters take the saved values, and the host is told
// each of them so that its displays follow.
TEST_F (AaxState, JuceChunkRestoresANewInstanceAndTheHostsDisplays)
{
    changeSomeParameters (*instance);
    const auto saved = instance->getValues();
    const auto chunk = getChunk (*instance, juceChunk);

    HostInstance restored (*effect, stemStereo);
    ASSERT_TRUE (restored.isValid());
    // From here on the reports can only come from setChunk.
    restored.getHost().clearReports();
    ASSERT_EQ (restored.getParameters().setChunk (juceChunk, chunk.data(), (uint32_t) chunk.size()), ok);

    const auto values = restored.getValues();
    const auto& displays = restored.getHost().reported;

    for (const auto& identifier : restored.getIdentifiers())
    {
        // The bypass is not compared for this chunk; the next test checks it through the values
        // chunk.
        if (identifier == "MasterBypassID")
            continue;

        SCOPED_TRACE (identifier);
        EXPECT_NEAR (values.at (identifier), saved.at (identifier), 1.0e-6);
        // Checked first because at() throws on a missing key, which would hide the plain message
        // that a parameter was not reported.
        ASSERT_EQ (displays.count (identifier), 1u);
        EXPECT_NEAR (displays.at (identifier), saved.at (identifier), 1.0e-6);
    }

    // Saving again must give the same bytes, so a state does not drift over repeated saves and
    // loads.
    EXPECT_EQ (getChunk (restored, juceChunk), chunk);
}

TEST_F (AaxState, ValuesChunkCarriesEveryParameterWithBypass)
{
    changeSomeParameters (*instance);
    // The bypass defaults to 0, so only a chunk that really carries it can bring a 1 to the new
    // instance.
    ASSERT_EQ (instance->setParameter ("MasterBypassID", 1.0), ok);
    const auto chunk = getChunk (*instance, valuesChunk);

    HostInstance restored (*effect, stemStereo);
    restored.getHost().clearReports();
    ASSERT_EQ (restored.getParameters().setChunk (valuesChunk, chunk.data(), (uint32_t) chunk.size()), ok);

    EXPECT_EQ (restored.getValues(), instance->getValues());
    EXPECT_EQ (restored.getHost().reported.at ("MasterBypassID"), 1.0);
    // 31 processor parameters and the bypass, each reported under its own identifier.
    EXPECT_EQ (restored.getHost().reported.size(), 32u);
}

struct BadChunkCase
{
    const char* name;
    uint32_t chunkID;
    // Builds the bad bytes from two valid chunks, so a case can damage a single detail and leave
    // the rest intact.
    std::function<std::vector<uint8_t> (const std::vector<uint8_t>& goodJuceChunk, const std::vector<uint8_t>& goodValuesChunk)> makeData;
    Result expected;   // ok where only the processor can tell that the bytes are not a state
};

static void PrintTo (const BadChunkCase& c, std::ostream* os) { *os << c.name; }

class AaxBadChunks : public AaxState, public testing::WithParamInterface<BadChunkCase> {};

// A rejected chunk must have no partial effect. Values, saved state and processing are all
// checked, also where setChunk itself answers ok.
TEST_P (AaxBadChunks, ChangeNothing)
{
    changeSomeParameters (*instance);
    const auto before = instance->getValues();
    const auto beforeChunk = getChunk (*instance, juceChunk);

    // The good chunks come from an instance at its defaults, while the tested one has been
    // changed. Any part of a bad chunk that was applied would therefore show up as a difference.
    HostInstance other (*effect, stemStereo);
    const auto data = GetParam().makeData (getChunk (other, juceChunk), getChunk (other, valuesChunk));

    EXPECT_EQ (parameters().setChunk (GetParam().chunkID, data.data(), (uint32_t) data.size()), GetParam().expected);
    EXPECT_EQ (instance->getValues(), before);
    EXPECT_EQ (getChunk (*instance, juceChunk), beforeChunk);

    const auto input = makeNoise (2, 256);
    EXPECT_EQ (instance->process (input).size(), 2u);
}

// The fixed seed gives the same bytes on every run. size must be at least 1, because the first
// byte is overwritten.
static std::vector<uint8_t> garbage (size_t size)
{
    std::vector<uint8_t> bytes (size);
    std::mt19937 random (99);

    for (auto& byte : bytes)
        byte = (uint8_t) random();

    bytes[0] = 0;   // a value tree never starts with an empty type name
    return bytes;
}

// The division rounds down, so 7 bytes become the first 3.
static std::vector<uint8_t> firstHalf (const std::vector<uint8_t>& bytes)
{
    return { bytes.begin(), bytes.begin() + (long) bytes.size() / 2 };
}

// Each case isolates one fault. "UnknownType" sends valid data, so only its ID can be refused, and
// "StateInValuesChunk" sends a valid state under the wrong ID, so the values chunk has to be
// recognised by its content.
INSTANTIATE_TEST_SUITE_P (Chunks, AaxBadChunks, testing::Values (
    BadChunkCase { "UnknownType", fourCharCode ("xxxx"), [] (auto& good, auto&) { return good; }, unknownChunk },
    BadChunkCase { "EmptyJuceChunk", fourCharCode ("juce"), [] (auto&, auto&) { return std::vector<uint8_t>(); }, invalidChunk },
    BadChunkCase { "EmptyValuesChunk", fourCharCode ("pval"), [] (auto&, auto&) { return std::vector<uint8_t>(); }, invalidChunk },
    BadChunkCase { "GarbageJuceChunk", fourCharCode ("juce"), [] (auto&, auto&) { return garbage (300); }, ok },
    BadChunkCase { "TruncatedJuceChunk", fourCharCode ("juce"), [] (auto& good, auto&) { return firstHalf (good); }, ok },
    BadChunkCase { "GarbageValuesChunk", fourCharCode ("pval"), [] (auto&, auto&) { return garbage (300); }, invalidChunk },
    BadChunkCase { "TruncatedValuesChunk", fourCharCode ("pval"), [] (auto&, auto& values) { return firstHalf (values); }, invalidChunk },
    BadChunkCase { "StateInValuesChunk", fourCharCode ("pval"), [] (auto& good, auto&) { return good; }, invalidChunk },
    BadChunkCase { "ValueOutOfRange", fourCharCode ("pval"), [] (auto&, auto& values)
    {
        auto bytes = values;
        const float two = 2.0f;
        // memcpy writes the float at a byte offset without any alignment concern. 2.0 lies outside
        // the normalised 0..1, and nothing else in the chunk changes.
        std::memcpy (bytes.data() + 12, &two, sizeof (two));   // the first parameter's value
        return bytes;
    }, invalidChunk },
    BadChunkCase { "ValueNotANumber", fourCharCode ("pval"), [] (auto&, auto& values)
    {
        auto bytes = values;
        // NaN needs its own case: it is neither below 0 nor above 1, so a check that only looks
        // for those two would accept it.
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        std::memcpy (bytes.data() + 12, &nan, sizeof (nan));
        return bytes;
    }, invalidChunk }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (AaxState, NullChunkDataIsRefused)
{
    const auto before = instance->getValues();
    // The size claims 100 bytes, so the pointer itself has to be checked, not just the size.
    EXPECT_EQ (parameters().setChunk (juceChunk, nullptr, 100), invalidChunk);
    // Both arguments are bad here, and the null pointer has to win over the unknown ID. The same
    // ID with a valid pointer gives unknownChunk below.
    EXPECT_EQ (parameters().getChunkSize (fourCharCode ("xxxx"), nullptr), invalidArgument);
    uint32_t size = 0;
    EXPECT_EQ (parameters().getChunkSize (fourCharCode ("xxxx"), &size), unknownChunk);
    EXPECT_EQ (instance->getValues(), before);
}
