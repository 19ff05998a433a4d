// The band and parameter model: identifiers, the parameter list and its groups, ranges, defaults,
// text conversions, and the single path from a parameter change to the Band records.

#include "ProcessorFixture.h"

namespace
{
using P = SonavexAudioProcessor;

// What a band is expected to look like in a new processor. The prefix does double duty: it is the
// band's displayed name and the part of its parameter ids before the hyphen.
struct DefaultBand
{
    const char* prefix;
    juce::uint32 argb;
    int type;
    float frequency;
};

// The position in this table is the band index, so the order must follow the processor's bands.
const DefaultBand defaultBands[] = {
    { "Lowest",    0xff0000ff, HighPass,  20.0f },
    { "Low",       0xffa52a2a, LowShelf,  250.0f },
    { "Low Mids",  0xff008000, Peak,      500.0f },
    { "High Mids", 0xffff7f50, Peak,      1000.0f },
    { "High",      0xffffa500, HighShelf, 5000.0f },
    { "Highest",   0xffff0000, LowPass,   12000.0f },
};

// Captures anything written through juce::Logger while it exists.
struct CountingLogger : juce::Logger
{
    // juce::Logger keeps a plain pointer and does not own the object, so it must be cleared before
    // this one goes away. The destructor sets no logger at all; one that was active earlier is not
    // brought back.
    CountingLogger()  { juce::Logger::setCurrentLogger (this); }
    ~CountingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
} // namespace

class ParameterModelTest : public ProcessorFixture
{
protected:
    // getBand points at the live record, which later calls change, so a comparison needs real
    // copies, curves included. Indices stay below numBands, where the pointer is not null.
    std::vector<Band> copyBands()
    {
        std::vector<Band> copies;

        for (size_t i = 0; i < P::numBands; ++i)
            copies.push_back (*processor->getBand (i));

        return copies;
    }

    // Exact comparison of the fields a parameter can write, and of the curve computed from them.
    // `before` must come from copyBands, so that its index is the band index.
    void expectBandsAsBefore (const std::vector<Band>& before)
    {
        for (size_t i = 0; i < P::numBands; ++i)
        {
            const auto* band = processor->getBand (i);
            EXPECT_EQ (band->type, before[i].type);
            EXPECT_EQ (band->frequency, before[i].frequency);
            EXPECT_EQ (band->quality, before[i].quality);
            EXPECT_EQ (band->gain, before[i].gain);
            EXPECT_EQ (band->active, before[i].active);
            EXPECT_EQ (band->magnitudes, before[i].magnitudes);
        }
    }
};

TEST_F (ParameterModelTest, IdentifiersAndBandIndexLookup)
{
    EXPECT_EQ (P::getTypeParameterID (0), "Lowest-type");
    EXPECT_EQ (P::getFrequencyParameterID (1), "Low-frequency");
    EXPECT_EQ (P::getQualityParameterID (2), "Low Mids-quality");
    EXPECT_EQ (P::getGainParameterID (3), "High Mids-gain");
    EXPECT_EQ (P::getActiveParameterID (5), "Highest-active");
    EXPECT_EQ (P::getGainParameterID (2), "Low Mids-gain");
    EXPECT_EQ (P::outputParameterID, "output");
    // An index past the last band gives this placeholder instead of reading outside the table. An
    // id built from it, such as "unknown-gain", must then lead to no band, as the lookups below
    // check.
    EXPECT_EQ (P::getBandPrefix (6), "unknown");

    // Some names begin with others: "Low" also starts "Lowest" and "Low Mids". The lookup
    // therefore has to match the whole part before the hyphen. "Low-gain" gives 1, while
    // "Lows-gain" and a bare "Low" give -1. Case counts too, so "low-gain" is not found.
    const std::pair<const char*, int> lookups[] = {
        { "Lowest-gain", 0 }, { "Low-gain", 1 }, { "Low Mids-quality", 2 }, { "High Mids-type", 3 },
        { "High-active", 4 }, { "Highest-type", 5 }, { "Highest-frequency", 5 },
        { "output", -1 }, { "Lows-gain", -1 }, { "low-gain", -1 }, { "Low", -1 }, { "Highest", -1 },
        { "", -1 }, { "-gain", -1 }, { "unknown-gain", -1 },
    };

    for (auto& [id, expected] : lookups)
        EXPECT_EQ (P::getBandIndexFromParameterID (id), expected) << id;

    // Every identifier built for a band leads back to that band.
    for (size_t i = 0; i < P::numBands; ++i)
        for (auto& id : { P::getTypeParameterID (i), P::getFrequencyParameterID (i), P::getQualityParameterID (i),
                          P::getGainParameterID (i), P::getActiveParameterID (i) })
            EXPECT_EQ (P::getBandIndexFromParameterID (id), (int) i) << id;
}

TEST_F (ParameterModelTest, ParameterListOrderNamesAndGroups)
{
    // Output first, then five parameters for each band in a fixed order. The index arithmetic in
    // the group check below depends on this layout.
    juce::StringArray expectedIDs { "output" };

    for (size_t i = 0; i < P::numBands; ++i)
        expectedIDs.addArray ({ P::getTypeParameterID (i), P::getFrequencyParameterID (i), P::getQualityParameterID (i),
                                P::getGainParameterID (i), P::getActiveParameterID (i) });

    auto& list = processor->getParameters();
    // One output and five parameters for each of six bands: 1 + 6 * 5.
    ASSERT_EQ (list.size(), 31);

    for (int i = 0; i < list.size(); ++i)
    {
        // The plain parameter base class has no string id, so the cast is needed to read it.
        auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[i]);
        ASSERT_NE (withID, nullptr);
        EXPECT_EQ (withID->getParameterID(), expectedIDs[i]) << "position " << i;
    }

    struct NameAndLabel { const char* suffix; const char* name; const char* label; };
    const NameAndLabel texts[] = { { "type", "Filter Type", "" }, { "frequency", "Frequency", "Frequency" },
                                   { "quality", "Quality", "Quality" }, { "gain", "Gain", "Band Gain" },
                                   { "active", "Active", "Band Active" } };

    EXPECT_EQ (parameter ("output").getName (100), "Output");
    EXPECT_EQ (parameter ("output").getLabel(), "Output level");

    for (size_t i = 0; i < P::numBands; ++i)
        for (auto& t : texts)
        {
            // Finds the parameter by an id put together from text here, not by the processor's own
            // id functions, so a mistake in those cannot hide itself.
            auto& p = parameter (juce::String (defaultBands[i].prefix) + "-" + t.suffix);
            EXPECT_EQ (p.getName (100), t.name);
            EXPECT_EQ (p.getLabel(), t.label);
        }

    // `false` asks for the top level only, so a group nested in another would not be counted.
    const auto groups = processor->getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 7);
    EXPECT_EQ (groups[0]->getID(), "global");
    EXPECT_EQ (groups[0]->getName(), "Globals");
    EXPECT_EQ (groups[0]->getSeparator(), "|");
    ASSERT_EQ (groups[0]->getParameters (false).size(), 1);
    EXPECT_EQ (groups[0]->getParameters (false)[0], &parameter ("output"));

    for (int g = 1; g < 7; ++g)
    {
        // Group 0 holds the output, so the groups of the bands are one ahead of the band index:
        // group 1 is "band0".
        const auto band = (size_t) g - 1;
        EXPECT_EQ (groups[g]->getID(), "band" + juce::String (g - 1));
        EXPECT_EQ (groups[g]->getName(), defaultBands[band].prefix);
        EXPECT_EQ (groups[g]->getSeparator(), "|");
        const auto params = groups[g]->getParameters (false);
        ASSERT_EQ (params.size(), 5);

        // Compares pointers: the groups must hold the same objects as the flat list, in the same
        // order. Group g begins at 1 + 5 * (g - 1), so group 3 covers positions 11 to 15.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (params[k], list[1 + 5 * (g - 1) + k]) << "group " << g << " item " << k;
    }

    auto* type = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("Low-type"));
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->choices, P::getFilterTypeNames());
    // The order is part of the contract, because the choice index is used as the filter type.
    // "Notch" is at index 7, and the enumeration's Notch has to be 7 as well. A name moved here
    // would change which filter a choice selects.
    EXPECT_EQ (P::getFilterTypeNames(), juce::StringArray ({ "No Filter", "High Pass", "1st High Pass", "Low Shelf",
                                                              "Band Pass", "All Pass", "1st All Pass", "Notch", "Peak",
                                                              "High Shelf", "1st Low Pass", "Low Pass" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter ("Low-active")), nullptr);
}

TEST_F (ParameterModelTest, RangesAndDefaults)
{
    // 24 dB as a linear factor, 10^(24/20), about 15.849. Its reciprocal, about 0.0631, is the
    // lower end.
    const float maxGain = std::pow (10.0f, 1.2f);

    struct Range { const char* suffix; float start, end, interval; };
    // The quality interval is 0.001 so that 0.707 and typed values survive a save and restore.
    const Range ranges[] = { { "frequency", 20.0f, 20000.0f, 1.0f },
                             { "quality", 0.1f, 10.0f, 0.001f },
                             { "gain", 1.0f / maxGain, maxGain, 0.001f } };

    // A skew of 1 without symmetry means that the normalised value maps to the range in a straight
    // line, which stored and automated positions depend on.
    auto checkRange = [] (juce::RangedAudioParameter& p, float start, float end, float interval)
    {
        const auto& r = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (r.start, start) << p.paramID;
        EXPECT_FLOAT_EQ (r.end, end) << p.paramID;
        EXPECT_FLOAT_EQ (r.interval, interval) << p.paramID;
        EXPECT_FLOAT_EQ (r.skew, 1.0f) << p.paramID;
        EXPECT_FALSE (r.symmetricSkew) << p.paramID;
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter) << p.paramID;
    };

    // The output reaches down to true silence at 0, unlike the band gains, which stop at -24 dB.
    checkRange (parameter ("output"), 0.0f, 2.0f, 0.01f);
    EXPECT_FLOAT_EQ (getParameter ("output"), 1.0f);

    for (size_t i = 0; i < P::numBands; ++i)
    {
        const auto prefix = juce::String (defaultBands[i].prefix) + "-";

        for (auto& r : ranges)
            checkRange (parameter (prefix + r.suffix), r.start, r.end, r.interval);

        EXPECT_EQ ((int) getParameter (prefix + "type"), defaultBands[i].type) << prefix;
        EXPECT_FLOAT_EQ (getParameter (prefix + "frequency"), defaultBands[i].frequency) << prefix;
        EXPECT_NEAR (getParameter (prefix + "quality"), 0.707f, 1.0e-6f) << prefix;
        // The steps start at 0.0630957, so the one nearest to 1.0 is 0.0630957 + 937 * 0.001 =
        // 1.0000957. That is off by just under the tolerance of 0.0001.
        EXPECT_NEAR (getParameter (prefix + "gain"), 1.0f, 1.0e-4f) << prefix; // 1.0 is not on the 0.001 grid from -24 dB
        EXPECT_EQ (parameter (prefix + "active").getValue(), 1.0f) << prefix;

        // The record holds the default itself and not the value snapped to a step, so gain and
        // quality can be compared exactly here, while the parameters above need a tolerance.
        const auto* band = processor->getBand (i);
        ASSERT_NE (band, nullptr);
        EXPECT_EQ (band->name, defaultBands[i].prefix);
        EXPECT_EQ (band->colour.getARGB(), defaultBands[i].argb);
        EXPECT_EQ (processor->getBandColour (i).getARGB(), defaultBands[i].argb);
        EXPECT_EQ (processor->getBandName (i), defaultBands[i].prefix);
        EXPECT_EQ (band->type, defaultBands[i].type);
        EXPECT_EQ (band->frequency, defaultBands[i].frequency);
        EXPECT_EQ (band->quality, 0.707f);
        EXPECT_EQ (band->gain, 1.0f);
        EXPECT_TRUE (band->active);
        // The curve has 300 points, and a linear magnitude of 1.0 at each means that it starts
        // flat.
        EXPECT_EQ (band->magnitudes, std::vector<double> (300, 1.0));
    }

    EXPECT_EQ (processor->getNumBands(), 6u);
    EXPECT_EQ (processor->getBand (6), nullptr);
    // The largest index catches a bounds check that adds to the index first: plus one, it would
    // wrap round to 0 and pass.
    EXPECT_EQ (processor->getBand (std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ (processor->getBandName (6), "unknown");
    EXPECT_EQ (processor->getBandColour (6).getARGB(), 0xffc0c0c0u);
}

TEST_F (ParameterModelTest, ValueToText)
{
    const float minGain = 1.0f / std::pow (10.0f, 1.2f);

    struct Case { const char* id; float value; const char* text; };
    // 0.9990957 is the gain step just below 1.0, about -0.008 dB. It must show as "0.0 dB",
    // without the minus sign that plain rounding would leave. Silence has no finite decibel value
    // and shows as -100. Frequencies change from whole hertz to kilohertz with two decimals at
    // exactly 1000.
    const Case cases[] = {
        { "output", 1.0f, "0.0 dB" }, { "output", 2.0f, "6.0 dB" }, { "output", 0.0f, "-100.0 dB" },
        { "output", 0.5f, "-6.0 dB" }, { "Low-gain", 1.0f, "0.0 dB" }, { "Low-gain", minGain, "-24.0 dB" },
        { "Low-gain", 1.0f / minGain, "24.0 dB" }, { "Low-gain", 0.9990957f, "0.0 dB" }, { "output", 0.999f, "0.0 dB" },
        { "Low-frequency", 440.0f, "440 Hz" }, { "Low-frequency", 250.0f, "250 Hz" },
        { "Low-frequency", 20.0f, "20 Hz" }, { "Low-frequency", 999.0f, "999 Hz" },
        { "Low-frequency", 1000.0f, "1.00 kHz" }, { "Low-frequency", 12000.0f, "12.00 kHz" },
        { "Low-frequency", 20000.0f, "20.00 kHz" },
        { "Low-quality", 0.707f, "0.7" }, { "Low-quality", 10.0f, "10.0" }, { "Low-quality", 0.1f, "0.1" },
        { "Low-active", 1.0f, "active" }, { "Low-active", 0.0f, "bypassed" },
        { "Low-type", (float) Notch, "Notch" },
    };

    for (auto& c : cases)
    {
        auto& p = parameter (c.id);
        // getText takes a normalised value, so the case's real value is converted first, which
        // also snaps it to the parameter's steps.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), c.text) << c.id << " " << c.value;
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 3), c.text) << "the length argument is ignored";
    }
}

TEST_F (ParameterModelTest, TextToValue)
{
    struct Case { const char* id; const char* text; float expected; };
    const float minGain = 1.0f / std::pow (10.0f, 1.2f);
    // Text without a number reads as 0, and what that means depends on the parameter: 0 dB is a
    // factor of 1.0, while 0 Hz and a quality of 0 are pulled up to the lower ends, 20 and 0.1.
    // Decibels become factors, so -6 gives 10^(-6/20) = 0.501187, which then snaps to 0.5 on the
    // output's 0.01 steps.
    const Case cases[] = {
        // decibels, with and without the unit
        { "output", "0.0 dB", 1.0f }, { "output", "-100.0 dB", 0.0f }, { "output", "-6.0 dB", 0.501187f },
        { "output", "-6", 0.501187f }, { "output", "nonsense", 1.0f }, { "output", "", 1.0f },
        { "Low-gain", "0.0 dB", 1.0f }, { "Low-gain", "6.0 dB", 1.995262f }, { "Low-gain", "6", 1.995262f },
        { "Low-gain", "-24.0 dB", minGain }, { "Low-gain", "-24", minGain }, { "Low-gain", "-12.5 dB", 0.237137f },
        { "Low-gain", "+3", 1.412538f }, { "Low-gain", "-100.0 dB", minGain }, { "Low-gain", "x", 1.0f },
        // frequency: a bare number is hertz, "k" or "kHz" multiplies by 1000
        { "Low-frequency", "2.5 kHz", 2500.0f }, { "Low-frequency", "2.5k", 2500.0f },
        { "Low-frequency", "2.5kHz", 2500.0f }, { "Low-frequency", "2.5 k", 2500.0f },
        { "Low-frequency", "1.00 kHz", 1000.0f }, { "Low-frequency", "1500", 1500.0f },
        { "Low-frequency", "250", 250.0f }, { "Low-frequency", "440 Hz", 440.0f },
        { "Low-frequency", "1500 Hz", 1500.0f }, { "Low-frequency", "30 kHz", 20000.0f },
        { "Low-frequency", "5", 20.0f }, { "Low-frequency", "abc", 20.0f }, { "Low-frequency", "", 20.0f },
        // exponents: any length reads, however many digits (JUCE's reader overflows past nine)
        { "Low-frequency", "1.5e3", 1500.0f }, { "Low-frequency", "1e0000000000003", 1000.0f },
        { "Low-frequency", "91e11111111111111111111", 20000.0f }, { "Low-frequency", "9e-11111111111111", 20.0f },
        { "output", "-3e1 dB", 0.031623f }, { "Low-quality", "5e+2222222222222", 10.0f },
        // quality keeps three decimals
        { "Low-quality", "0.707", 0.707f }, { "Low-quality", "2.5", 2.5f }, { "Low-quality", "0.1234", 0.123f },
        { "Low-quality", "0.7", 0.7f }, { "Low-quality", "abc", 0.1f }, { "Low-quality", "99", 10.0f },
        // active only for the exact word
        { "Low-active", "active", 1.0f }, { "Low-active", "bypassed", 0.0f }, { "Low-active", "Active", 0.0f },
        { "Low-active", "", 0.0f },
    };

    for (auto& c : cases)
    {
        auto& p = parameter (c.id);
        // getValueForText returns a normalised value, already limited to the range. It is
        // converted back so that the comparison is made in real units.
        const auto value = p.convertFrom0to1 (p.getValueForText (c.text));
        // A typed value lands on the parameter's interval like any other value.
        const auto expected = p.getNormalisableRange().snapToLegalValue (c.expected);
        // The tolerance grows with values above 1, since a float's precision does too: it is 0.2
        // Hz at 20000 Hz and 0.00001 at a gain of 1.
        EXPECT_NEAR (value, expected, 1.0e-5f * std::max (1.0f, expected)) << c.id << " \"" << c.text << "\"";
    }
}

TEST_F (ParameterModelTest, TextRoundTripIsStable)
{
    // text -> value -> text gives the same text: what the host shows can be typed back in.
    const std::pair<const char*, std::vector<float>> values[] = {
        { "output", { 0.0f, 0.01f, 0.25f, 0.5f, 1.0f, 1.37f, 2.0f } },
        { "Lowest-gain", { 0.0631f, 0.1f, 0.5f, 1.0f, 1.995f, 7.0f, 15.84f } },
        { "Low-frequency", { 20.0f, 99.0f, 440.0f, 999.0f, 1000.0f, 2500.0f, 12345.0f, 20000.0f } },
        { "Low Mids-quality", { 0.1f, 0.707f, 1.0f, 4.2f, 10.0f } },
        { "High-active", { 0.0f, 1.0f } },
    };

    for (auto& [id, list] : values)
        for (auto v : list)
        {
            auto& p = parameter (id);
            // Only the texts have to agree, not the values. A quality of 0.707 shows as "0.7", is
            // read back as 0.7, and shows as "0.7" again.
            const auto text = p.getText (p.convertTo0to1 (v), 0);
            EXPECT_EQ (p.getText (p.getValueForText (text), 0), text) << id << " " << v;
        }

    // 0.707 survives a save and restore instead of snapping to a whole step.
    setParameter ("Low-quality", 0.707f);
    // 2.345 needs all three decimals, so a coarser step would be noticed here.
    setParameter ("High-quality", 2.345f);
    const auto state = saveState();
    // The old processor is replaced before the restore, so the values checked below can come only
    // from the saved bytes or from defaults.
    processor = std::make_unique<P>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (processor->getBand (1)->quality, 0.707f, 1.0e-5f);
    EXPECT_NEAR (processor->getBand (4)->quality, 2.345f, 1.0e-5f);
    // Nobody set this band, so this shows that the default quality also comes through a save and
    // restore unharmed.
    EXPECT_NEAR (processor->getBand (0)->quality, 0.707f, 1.0e-5f);
}

TEST_F (ParameterModelTest, ParameterChangeWritesOneField)
{
    // `holds` looks at the one field the change should have written, in the band given by `band`.
    struct Case { const char* id; float value; size_t band; std::function<bool (const Band&)> holds; };
    // The cases run in order on one processor. 7.9 is cut down to 7, Notch, and not rounded up.
    // Activity switches at 0.5; since a band starts active, only the third Highest-active case
    // shows it coming back on. The last case leaves type 42 in band 0, which the check after the
    // loop needs.
    const Case cases[] = {
        { "Low-type", 7.9f, 1, [] (const Band& b) { return b.type == Notch; } },
        { "Lowest-type", 0.0f, 0, [] (const Band& b) { return b.type == NoFilter; } },
        { "High-frequency", 3210.0f, 4, [] (const Band& b) { return b.frequency == 3210.0f; } },
        { "Low Mids-quality", 3.5f, 2, [] (const Band& b) { return b.quality == 3.5f; } },
        { "High Mids-gain", 2.0f, 3, [] (const Band& b) { return b.gain == 2.0f; } },
        { "Highest-active", 0.5f, 5, [] (const Band& b) { return b.active.load(); } },
        { "Highest-active", 0.49f, 5, [] (const Band& b) { return ! b.active; } },
        { "Highest-active", 0.5f, 5, [] (const Band& b) { return b.active.load(); } },
        { "Lowest-type", 42.0f, 0, [] (const Band& b) { return b.type == 42; } },
    };

    // The curves depend on the sample rate, so the processor is prepared before any of them is
    // compared.
    processor->prepareToPlay (48000.0, 512);

    for (auto& c : cases)
    {
        // Taken anew for each case, because the earlier cases have already changed some bands.
        std::vector<Band> before;
        for (size_t i = 0; i < P::numBands; ++i)
            before.push_back (*processor->getBand (i));

        // Calls the listener directly. Setting the parameter would snap and limit the value first,
        // and neither 7.9 nor 42 would arrive as such.
        processor->parameterChanged (c.id, c.value);

        EXPECT_TRUE (c.holds (*processor->getBand (c.band))) << c.id << " = " << c.value;

        for (size_t i = 0; i < P::numBands; ++i)
            if (i != c.band)
            {
                // A change in one band must not recompute or disturb the curve of another.
                EXPECT_EQ (processor->getBand (i)->magnitudes, before[i].magnitudes) << c.id << ": band " << i;
            }
    }

    // A band type outside the enumeration designs nothing and keeps the band's last curve.
    const auto curve = processor->getBand (0)->magnitudes;
    // Band 0 still has type 42 from the last case. The new frequency arrives, but no filter can be
    // designed from it, so the curve has to stay exactly as it was.
    processor->parameterChanged ("Lowest-frequency", 5000.0f);
    EXPECT_EQ (processor->getBand (0)->magnitudes, curve);

    // An output change scales the overall curve only.
    const auto overall = processor->getOverallMagnitudes();
    // The output was at its default of 1.0, so setting 0.5 halves each point. The new curve must
    // be the old one scaled, not a new computation with other rounding, hence the tight tolerance.
    processor->parameterChanged ("output", 0.5f);
    for (size_t i = 0; i < 300; ++i)
        EXPECT_NEAR (processor->getOverallMagnitudes()[i], overall[i] * 0.5, 1.0e-12) << i;
}

TEST_F (ParameterModelTest, BadInputIsAbsorbedSilently)
{
    // Created before the processor is prepared, so messages from that step count as well. It must
    // outlive the calls below, because it stops listening when it is destroyed.
    CountingLogger logger;
    processor->prepareToPlay (44100.0, 256);

    // Copied after prepareToPlay, so whatever preparing does to the curves is not taken for an
    // effect of the bad input.
    const auto before = copyBands();
    const auto overallBefore = processor->getOverallMagnitudes();

    EXPECT_NO_THROW ({
        for (auto* id : { "Lows-gain", "unknown-gain", "", "Low Mids", "OUTPUT", "Low-", "Low-nothing", "band0" })
            processor->parameterChanged (id, 1.0e30f);

        for (auto index : { (size_t) 6, (size_t) 100, std::numeric_limits<size_t>::max() })
        {
            // Each way of asking for a band by index has to cope with an index past the end. The
            // first bad index, 6, sits right at the limit, and the largest one would wrap round in
            // careless arithmetic.
            EXPECT_EQ (processor->getBand (index), nullptr);
            EXPECT_EQ (processor->getBandName (index), "unknown");
            EXPECT_EQ (processor->getBandColour (index).getARGB(), 0xffc0c0c0u);
            EXPECT_EQ (P::getBandPrefix (index), "unknown");
            // Chains the two functions: the bad index gives "unknown-gain", and that id finds no
            // band.
            EXPECT_EQ (P::getBandIndexFromParameterID (P::getGainParameterID (index)), -1);
            processor->rebuildBandFilter (index);
        }

        for (auto* id : { "output", "Low-gain", "Low-frequency", "Low-quality", "Low-active", "Low-type" })
            for (auto* text : { "", "nonsense", "dB", " kHz", "k", "\xff\xfe", "-", "1e40", "nan", "-inf" })
            {
                // Only converts the text and sets nothing, so the bands must stay untouched even
                // for text that reads as a usable number.
                auto& p = parameter (id);
                const auto normalised = p.getValueForText (juce::CharPointer_UTF8 (text));
                // NaN fails both comparisons, so the text "nan" must not come through as a NaN
                // either.
                EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << id << " \"" << text << "\"";
            }
    });

    expectBandsAsBefore (before);

    // The curves are compared as a whole and exactly, since none of the calls above had a valid
    // target.
    EXPECT_EQ (processor->getOverallMagnitudes(), overallBefore);
    EXPECT_TRUE (logger.messages.isEmpty()) << logger.messages.joinIntoString ("\n");
}

// A normalised NaN set on a parameter the way every format's wrapper sets it (the parameter's
// setValue, then its listeners) leaves the parameter, the bands and the curves as they were, and
// so does a value that is not finite handed to parameterChanged itself.
TEST_F (ParameterModelTest, NonFiniteValuesChangeNothing)
{
    processor->prepareToPlay (44100.0, 256);
    // Settings away from the defaults make a silent reset to the defaults visible as a change.
    setBand (2, { Peak, 1000.0f, 2.0f, 12.0f });
    setParameter ("output", 0.8f);

    // The parameter state calls its listeners on a parameter's first notification even when the
    // value stays (with the value snapped to the parameter's steps): have that happen first.
    for (auto* p : processor->getParameters())
        p->setValueNotifyingHost (p->getValue());

    // Copied only after the first notifications, which may rewrite a band with a value snapped to
    // the steps, for example a gain of 1.0 as 1.0000957.
    const auto before = copyBands();
    const auto overallBefore = processor->getOverallMagnitudes();

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        // Adds the parameter's id to any failure message in this loop, including those without a
        // text of their own.
        SCOPED_TRACE (ranged->paramID);

        // The normalised value and the real one are kept in different places, so both are
        // remembered and checked.
        const auto normalised = p->getValue();
        const auto real = processor->getParameterState().getRawParameterValue (ranged->paramID)->load();
        p->setValueNotifyingHost (nan);
        // This comparison would catch a stored NaN too, since NaN is not equal to anything, itself
        // included.
        EXPECT_EQ (p->getValue(), normalised);
        EXPECT_EQ (processor->getParameterState().getRawParameterValue (ranged->paramID)->load(), real);

        // Goes past the parameter, so that its own handling cannot hide what parameterChanged does
        // with such a value. Infinity is tried in both directions, because limiting it to the
        // range would turn it into an end value and change the band.
        for (auto value : { nan, inf, -inf })
            processor->parameterChanged (ranged->paramID, value);
    }

    // Checked once after all parameters have had their turn, so a change caused by any of them
    // shows here.
    expectBandsAsBefore (before);

    EXPECT_EQ (processor->getOverallMagnitudes(), overallBefore);
}
