// Bad or hostile stored state: whatever the bytes, the processor neither crashes nor hangs, and
// every parameter stays inside its range. Bytes that do not parse change nothing at all.

#include "ProcessorFixture.h"

#include <cmath>

namespace
{
using P = SonavexAudioProcessor;

// Takes one byte from each int, the one at its lowest address, which on a little-endian machine is
// the low byte. So 0x81 becomes the single byte 0x81, and the values given must fit in 0 to 255.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

// Serialises a tree in the binary form that ValueTree::readFromData reads, so the tests can edit a
// saved state as a tree and hand the result back to setStateInformation as bytes.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// "ab" root, then the given counts and payload, as the binary value-tree reader sees it.
juce::MemoryBlock concat (std::initializer_list<juce::MemoryBlock> parts)
{
    // The parts are joined with nothing between them, so each must bring its own terminator or
    // count. Where a test leaves one out, the reader takes the next part's bytes in its place.
    juce::MemoryBlock block;
    for (auto& p : parts)
        block.append (p.getData(), p.getSize());
    return block;
}

// A compressed int starts with a byte that holds the number of bytes to follow, with the top bit
// as the sign; the value comes after it, lowest byte first. Here four bytes follow and give
// 0x7fffffff.
const juce::MemoryBlock billions = bytesOf ({ 0x04, 0xff, 0xff, 0xff, 0x7f }); // compressed int 2^31 - 1
// 0x81 is the sign bit plus a length of one, and the byte 5 is the magnitude.
const juce::MemoryBlock negative = bytesOf ({ 0x81, 0x05 });                   // compressed int -5
// Zero needs no value bytes, so the length byte stands alone. The same byte also serves as an
// empty, terminated string where a name or type is read.
const juce::MemoryBlock zero = bytesOf ({ 0x00 });
const juce::MemoryBlock one = bytesOf ({ 0x01, 0x01 });
// Names and types are stored as text up to a zero byte. This is the shortest prefix that brings
// the reader to the property count.
const juce::MemoryBlock rootType = bytesOf ({ 'a', 'b', 0 });
const juce::MemoryBlock propertyName = bytesOf ({ 'x', 0 });

// Writes a chain of nodes, each with no properties and one child, closed by a node without
// children. The bytes are complete and well formed, so only the depth can make the processor
// refuse them. A level takes 5 bytes (2 for the name, 1 for the zero, 2 for the one), so depth
// 100000 gives 500004 bytes with the last node's 4.
juce::MemoryBlock deepNesting (int depth)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < depth; ++i)
    {
        out.writeString ("n");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }
    out.writeString ("n");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}
} // namespace

// Starts each test from a processor with known, non-default settings, and holds the two checks the
// tests share: one for input that must be ignored, and one for input that may be applied but must
// leave legal values.
class HostileStateTest : public ProcessorFixture
{
protected:
    // Runs before each test. Tests that need a fresh processor for each of their cases call
    // makeProcessor again themselves, which replaces the old one.
    void SetUp() override { makeProcessor(); }

    // A non-default state to compare against, prepared so that restores rebuild filters.
    void makeProcessor()
    {
        processor = std::make_unique<P>();
        // The frequency 1234 Hz serves later as a witness: band 2 defaults to 500 Hz, so finding
        // 1234 after a restore shows that this band was not reset along with a bad parameter.
        setBand (2, { HighShelf, 1234.0f, 3.3f, 5.0f, false });
        setParameter ("output", 0.7f);
        // expectUnchanged repeats these two numbers, so a change here has to be made there too.
        processor->setEditorSize ({ 1010, 620 });
        processor->prepareToPlay (44100.0, 512);
    }

    // Checks the parameters, the raw values behind them, the band records and the curves, since a
    // bad value could stop at one of these and not reach the next. The text in `what` names the
    // input that led here. An ASSERT ends only this helper; the calling test goes on.
    void expectEverythingInRange (const std::string& what)
    {
        for (auto* p : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            const auto& range = ranged->getNormalisableRange();
            const auto value = ranged->convertFrom0to1 (ranged->getValue());
            // Written as two comparisons inside EXPECT_TRUE so that NaN fails as well: any
            // comparison with NaN is false.
            EXPECT_TRUE (ranged->getValue() >= 0.0f && ranged->getValue() <= 1.0f) << what << ": " << ranged->paramID;
            EXPECT_TRUE (value >= range.start && value <= range.end) << what << ": " << ranged->paramID << " = " << value;
            // The parameter state keeps its own atomic copy of the value in real units, so it is
            // checked apart from the parameter object.
            EXPECT_TRUE (processor->getParameterState().getRawParameterValue (ranged->paramID)->load() >= range.start
                         && processor->getParameterState().getRawParameterValue (ranged->paramID)->load() <= range.end)
                << what << ": raw " << ranged->paramID;
        }

        for (size_t i = 0; i < P::numBands; ++i)
        {
            const auto* band = processor->getBand (i);
            // Relies on NoFilter being the lowest and LowPass the highest value of the filter
            // types.
            EXPECT_TRUE (band->type >= NoFilter && band->type <= LowPass) << what << ": band " << i;
            EXPECT_TRUE (band->frequency >= 20.0f && band->frequency <= 20000.0f) << what << ": band " << i;
            EXPECT_TRUE (band->quality >= 0.1f && band->quality <= 10.0f) << what << ": band " << i;
            // A little wider than the gain parameter's range of about 0.0631 to 15.849 (24 dB down
            // and up), so rounding at either end does not fail the check.
            EXPECT_TRUE (band->gain >= 0.06f && band->gain <= 15.9f) << what << ": band " << i;
            // An infinite or NaN filter coefficient would show up in the curve. ASSERT stops at
            // the first bad point instead of reporting all of them.
            for (auto m : band->magnitudes)
                ASSERT_TRUE (std::isfinite (m)) << what << ": band " << i;
        }

        for (auto m : processor->getOverallMagnitudes())
            ASSERT_TRUE (std::isfinite (m)) << what;
    }

    // Compares exactly, without a tolerance: refused bytes must not even cause a value to be
    // written again in rounded form. Only parameters and editor size are looked at.
    void expectUnchanged (const std::vector<float>& before, const std::string& what)
    {
        EXPECT_EQ (parameterValues(), before) << what;
        EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1010, 620)) << what;
    }
};

TEST_F (HostileStateTest, BlocksThatDoNotParseChangeNothing)
{
    const auto before = parameterValues();

    // A complete state that would change everything, cut short at every length.
    auto other = std::make_unique<P>();
    // The argument is normalised, so 0.1 on the output range of 0 to 2 means 0.2, well away from
    // the 0.7 that makeProcessor sets.
    other->getParameterState().getParameter ("output")->setValueNotifyingHost (0.1f);
    other->getParameterState().getParameter ("Low-type")->setValueNotifyingHost (0.9f);
    other->setEditorSize ({ 1500, 900 });
    juce::MemoryBlock valid;
    other->getStateInformation (valid);

    // The full length is left out, since that state would rightly be applied. One processor takes
    // all the cuts in turn, so once one is applied the later comparisons mean nothing, and the
    // loop stops there.
    for (size_t length = 0; length < valid.getSize(); ++length)
    {
        processor->setStateInformation (valid.getData(), (int) length);
        if (parameterValues() != before)
        {
            ADD_FAILURE() << "a state truncated to " << length << " of " << valid.getSize() << " bytes was applied";
            break;
        }
    }

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // Each case follows the reader's order: type, property count, properties, child count,
    // children. A property is a name, the byte size of its value, a type marker and the value. The
    // broken element sits at the point the case names, with what precedes it kept readable so that
    // the reader gets that far.
    const std::vector<Case> cases = {
        { "billions of properties", concat ({ rootType, billions, propertyName }) },
        { "billions of children", concat ({ rootType, zero, billions, zero }) },
        { "negative property count", concat ({ rootType, negative, zero }) },
        { "negative child count", concat ({ rootType, zero, negative }) },
        { "property with a huge string", concat ({ rootType, one, propertyName, billions, bytesOf ({ 5, 'a', 0 }) }) },
        { "property with a huge binary", concat ({ rootType, one, propertyName, billions, bytesOf ({ 8, 1, 2 }) }) },
        { "property with a huge array", concat ({ rootType, one, propertyName, bytesOf ({ 0x01, 0x06, 7 }), billions, zero }) },
        { "nesting far deeper than any state", deepNesting (100000) },
        { "a child cut off", concat ({ rootType, zero, one, bytesOf ({ 'c', 0 }) }) },
        { "type without terminator", bytesOf ({ 'S', 'o', 'n', 'a' }) },
        { "empty type", bytesOf ({ 0, 0, 0 }) },
        { "XML", juce::MemoryBlock ("<Sonavex/>", 10) },
        // JUCE's strings run past the end of bytes that are no UTF-8 (found by the fuzz targets)
        { "type that is no UTF-8", bytesOf ({ 'S', 0xc3, 0x28, 0xf0, 0, 0, 0 }) },
        { "property name that is no UTF-8", concat ({ rootType, one, bytesOf ({ 'x', 0xe2, 0x82, 0, 1, 1, 3 }), zero }) },
        { "string value that is no UTF-8", concat ({ rootType, one, propertyName, bytesOf ({ 1, 4, 5, 'a', 0xf4, 0 }), zero }) },
    };

    // The cases share one processor and one `before`, which works only because none of them may
    // change anything.
    for (auto& c : cases)
    {
        EXPECT_NO_THROW (processor->setStateInformation (c.bytes.getData(), (int) c.bytes.getSize())) << c.name;
        expectUnchanged (before, c.name);
    }

    // A negative size is not a size.
    processor->setStateInformation (valid.getData(), -1);
    // The bytes passed were a complete state, so only the size can be the reason to ignore them.
    expectUnchanged (before, "negative size");
}

TEST_F (HostileStateTest, HostileValuesStayInRange)
{
    // Starting from a real saved state gives each parameter its genuine node, so only the values
    // put in below are unusual.
    const auto saved = saveState();
    const auto valid = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    ASSERT_TRUE (valid.isValid());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case { const char* name; juce::var value; };
    // Covers the kinds of var a stored property can have, because each converts to a number in its
    // own way. Text such as "1e30" takes another route than the double 1.0e30.
    const Case cases[] = {
        { "string 1e30", "1e30" }, { "string -1e30", "-1e30" }, { "double 1e30", 1.0e30 }, { "double -1e30", -1.0e30 },
        { "double 1e300", 1.0e300 }, { "NaN", nan }, { "string nan", "nan" }, { "string NaN", "NaN" },
        { "infinity", inf }, { "minus infinity", -inf }, { "string inf", "inf" }, { "text", "loud" },
        { "empty string", "" }, { "int64", (juce::int64) 0x7fffffffffffffffLL }, { "int", -2147483647 - 1 },
        { "bool", true }, { "array", juce::Array<juce::var> { 1.0, 2.0 } }, { "binary", juce::MemoryBlock (16, true) },
        { "void", juce::var() },
    };

    for (auto& c : cases)
    {
        makeProcessor(); // one case must not hide another
        // A ValueTree is a handle to shared data. Without the copy, the edits below would go into
        // `valid` and carry over to the next case.
        auto tree = valid.createCopy();
        for (auto child : tree)
            if (child.hasType ("PARAM"))
                child.setProperty ("value", c.value, nullptr);

        // The tree goes through bytes again, so the value's type passes through the same writing
        // and reading as in a stored state.
        const auto bytes = bytesOf (tree);
        EXPECT_NO_THROW (processor->setStateInformation (bytes.getData(), (int) bytes.getSize())) << c.name;
        expectEverythingInRange (c.name);

        // The chain keeps producing finite audio.
        juce::AudioBuffer<float> buffer (2, 512);
        // Fills both channels with the same full-scale sine, 0.05 radians a sample or about 351 Hz
        // at 44.1 kHz. A filter made from bad settings would turn it into NaN or infinity.
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) std::sin (i * 0.05));
        process (buffer);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << c.name;
    }

    // Structure the parameter state does not expect: missing ids and values, duplicates, strangers,
    // another root type, an editor node with hostile sizes.
    auto odd = valid.createCopy();
    // getChild returns a handle to the node inside `odd`, so the edits take effect there without
    // being put back.
    odd.getChild (0).removeProperty ("id", nullptr);
    odd.getChild (1).removeProperty ("value", nullptr);
    // The saved state already has a node with this id, so this one is a duplicate that comes last.
    odd.appendChild (juce::ValueTree ("PARAM", { { "id", "Low-frequency" }, { "value", nan } }), nullptr);
    odd.appendChild (juce::ValueTree ("PARAM", { { "id", "no-such-parameter" }, { "value", 5 } }), nullptr);
    odd.appendChild (juce::ValueTree ("PARAM", { { "id", juce::var (42) }, { "value", "x" } }), nullptr);
    // Places an "output" node one level deeper than the parameter nodes normally sit, inside
    // another parameter's node.
    odd.getChild (5).appendChild (juce::ValueTree ("PARAM", { { "id", "output" }, { "value", nan } }), nullptr);
    odd.getChildWithName ("editor").setProperty ("size-x", nan, nullptr).setProperty ("size-y", "1e30", nullptr);
    const auto bytes = bytesOf (odd);
    EXPECT_NO_THROW (processor->setStateInformation (bytes.getData(), (int) bytes.getSize()));
    // Only ranges are checked here: the test does not fix which of two duplicates wins.
    expectEverythingInRange ("odd structure");
}

TEST_F (HostileStateTest, RandomAndMutatedBytes)
{
    // The fixed seed makes each run produce the same bytes, so the round number in a failure
    // message is enough to reproduce it.
    juce::Random random (20261222);
    const auto valid = saveState();

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock bytes;

        // Rounds 0, 3, 6 and so on get pure noise, 1000 of the 3000. The others damage a real
        // state, which gets much further into the reader and often still parses.
        if (round % 3 == 0)
        {
            // The upper end of the range is excluded, so sizes run from 1 to 2047 bytes.
            bytes.setSize ((size_t) random.nextInt ({ 1, 2048 }));
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        }
        else
        {
            bytes = valid;
            // Draws 1 to 3 and replaces that many bytes. The decrement comes before the test, so a
            // draw of 1 still runs once. A new byte may equal the old one, and a round may then
            // leave the state intact.
            for (int flips = random.nextInt ({ 1, 4 }); --flips >= 0;)
                static_cast<juce::uint8*> (bytes.getData())[random.nextInt ((int) bytes.getSize())] = (juce::uint8) random.nextInt (256);
        }

        // The processor is not rebuilt between rounds, so each state lands on whatever the earlier
        // ones left behind.
        EXPECT_NO_THROW (processor->setStateInformation (bytes.getData(), (int) bytes.getSize()));
        expectEverythingInRange ("round " + std::to_string (round));

        // Stops after the first failing round, because the values it left would make the following
        // rounds fail too.
        if (HasFailure())
            break;
    }
}

// A stored editor size is a var of any type. A non-finite one must never reach a conversion to
// int (undefined behaviour): it reads as missing. A finite one beyond int's range is clamped to it.
TEST_F (HostileStateTest, RestoredEditorSizeOfAnyValueIsReadSafely)
{
    constexpr int intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case { const char* name; juce::var width; int expectedWidth; };
    // 900 is the width used when none can be read. It differs from the 1010 set by makeProcessor,
    // so the first case already shows that a missing width is replaced and the current one is not
    // kept. 1234.75 loses its fraction and becomes 1234.
    const Case cases[] = {
        { "NaN", nan, 900 },
        { "infinity", inf, 900 },
        { "minus infinity", -inf, 900 },
        { "double 1e300", 1.0e300, intMax },
        { "double -1e300", -1.0e300, intMin },
        { "double 1234.75", 1234.75, 1234 },
        { "int64 beyond int", (juce::int64) 0x7fffffffffffLL, intMax },
        { "string 1e30", "1e30", intMax },
        { "string 99999999999999", "99999999999999", intMax },
        { "string nan", "nan", 900 },
        { "string with an overlong exponent", "1e99999999999", 900 },            // infinite
        { "string with an overlong exponent, negative", "-1e99999999999", 900 },
        { "string with an overlong exponent towards zero", "5e-99999999999", 0 },
        { "int", 1111, 1111 },
        { "missing", juce::var(), 900 },
    };

    for (auto& c : cases)
    {
        juce::ValueTree tree ("Sonavex");
        juce::ValueTree editorNode ("editor");
        // The void case leaves the property out altogether instead of storing an empty value.
        if (! c.width.isVoid())
            editorNode.setProperty ("size-x", c.width, nullptr);
        // The height is valid in each case, so the check below also shows that a bad width does
        // not spoil it.
        editorNode.setProperty ("size-y", 600, nullptr);
        tree.appendChild (editorNode, nullptr);

        const auto bytes = bytesOf (tree);
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (c.expectedWidth, 600)) << c.name;
    }
}

// The parameter state finds a parameter's node by its "id" alone, whatever the node's type (a
// fuzzed state had its "output" node renamed "PRAAM" and its value NaN). A non-finite value in a
// node of any type, also one that comes after the parameter's own node, restores the default.
TEST_F (HostileStateTest, NonFiniteValueInANodeOfAnyTypeRestoresTheDefault)
{
    const auto saved = saveState();
    const auto valid = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    ASSERT_TRUE (valid.isValid());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // `type` is the node's type name. The flag chooses between putting the hostile node in the
    // place of the parameter's own node and adding it after that node.
    struct Case { const char* name; const char* type; double value; bool replacesTheParameterNode; };
    const Case cases[] = {
        { "NaN in PRAAM", "PRAAM", nan, true },
        { "infinity in PRAAM", "PRAAM", inf, true },
        { "minus infinity in a node named value", "value", -inf, true },
        { "NaN in an editor node", "editor", nan, true },
        { "NaN in a stranger after the parameter's node", "x", nan, false },
    };

    for (const auto& c : cases)
    {
        makeProcessor();
        // The saved output is 0.7. If it were already 1.0, the default expected below would prove
        // nothing.
        ASSERT_NE (getParameter ("output"), 1.0f);

        auto tree = valid.createCopy();
        const auto own = tree.getChildWithProperty ("id", "output");
        ASSERT_TRUE (own.isValid());
        // A node's type is fixed when it is made, so renaming means building a new node and
        // copying the properties. The copy brings the "id" along; the value is overwritten after
        // it, since the other order would bring back the good value.
        juce::ValueTree hostile (c.type);
        hostile.copyPropertiesFrom (own, nullptr);
        hostile.setProperty ("value", c.value, nullptr);

        if (c.replacesTheParameterNode)
        {
            // The position has to be read before the removal, because afterwards the node is no
            // longer a child and has no index.
            const auto index = tree.indexOf (own);
            tree.removeChild (own, nullptr);
            tree.addChild (hostile, index, nullptr);
        }
        else
        {
            // The parameter's own node stays in place with its good value of 0.7, yet the default
            // is still expected.
            tree.appendChild (hostile, nullptr);
        }

        const auto bytes = bytesOf (tree);
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        expectEverythingInRange (c.name);
        EXPECT_EQ (getParameter ("output"), 1.0f) << c.name << ": the default";
        EXPECT_EQ (getParameter (P::getFrequencyParameterID (2)), 1234.0f) << c.name << ": the rest restored";
    }
}

// A value stored as text (a state that went through XML carries its values so) reads as its
// leading number; one with an exponent too long for JUCE's own reader (an int overflow there, found
// by fuzzing) or one that reads as no finite number restores the default.
TEST_F (HostileStateTest, ValueStoredAsTextReadsAsItsNumberAndAnOverlongExponentAsNoValue)
{
    const auto saved = saveState();
    const auto valid = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    ASSERT_TRUE (valid.isValid());

    struct Case { const char* text; float expectedOutput; };
    // 0.5 and 1.5 differ from both the saved 0.7 and the default 1.0, so they can only come from
    // the text. All expected values lie on the output's 0.01 steps, which allows an exact
    // comparison.
    const Case cases[] = {
        { "0.5", 0.5f },
        { "1.5e0", 1.5f },
        { "1e11111111111", 1.0f },   // overflows to infinity: the default
        { "-1e-11111111111", 0.0f }, // underflows to -0: the range's lower end
        { "nan", 0.0f },             // no number reads as 0, as JUCE reads text
    };

    for (const auto& c : cases)
    {
        makeProcessor();

        auto tree = valid.createCopy();
        auto own = tree.getChildWithProperty ("id", "output");
        ASSERT_TRUE (own.isValid());
        // Stored as a juce::String so that the property is written as text and not as a number.
        own.setProperty ("value", juce::String (c.text), nullptr);

        const auto bytes = bytesOf (tree);
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        expectEverythingInRange (c.text);
        EXPECT_EQ (getParameter ("output"), c.expectedOutput) << c.text;
        EXPECT_EQ (getParameter (P::getFrequencyParameterID (2)), 1234.0f) << c.text << ": the rest restored";
    }
}
