// What the host sees of the processor: layouts, programs, the stored state and the editor size.

#include "ProcessorFixture.h"

#include <atomic>
#include <thread>

namespace
{
using P = SonavexAudioProcessor;

// Reads the saved bytes directly as JUCE's binary ValueTree format, so the tests can look at nodes
// and property types without going through a processor.
juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}
} // namespace

// GoogleTest builds a new fixture object for each test, so a test may replace the processor
// without affecting the next one.
class HostContractTest : public ProcessorFixture {};

TEST_F (HostContractTest, AnswersToTheHost)
{
    EXPECT_EQ (processor->getName(), "Sonavex");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_EQ (processor->getLatencySamples(), 0);

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    // Index 3 lies outside the single program, and renaming is attempted as well: neither call may
    // change what the host reads back.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");

    // The flag picks the direction: true asks about input buses, false about output buses.
    EXPECT_EQ (processor->getBusCount (true), 1);
    EXPECT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
}

TEST_F (HostContractTest, LayoutsWithEqualInputAndOutputAreAccepted)
{
    using S = juce::AudioChannelSet;
    struct Case { S in, out; bool accepted; };
    // The rule is equality of the two channel sets, not a limit on their size: 7.1 to 7.1 passes
    // while 5.1 to 7.1 fails, and two disabled buses count as equal.
    const Case cases[] = {
        { S::mono(), S::mono(), true }, { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false }, { S::stereo(), S::mono(), false },
        { S::create7point1(), S::create7point1(), true }, { S::disabled(), S::disabled(), true },
        { S::create5point1(), S::create7point1(), false },
    };

    for (auto& c : cases)
    {
        // Each layout gets one bus per direction, the same count the processor has. JUCE refuses a
        // layout with another bus count before the processor's own rule is asked.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostContractTest, StateRoundTripIntoANewProcessor)
{
    setParameter ("output", 1.5f);
    // The values are type, frequency, quality, gain in decibels and the active flag. They differ
    // from band to band, so a restore that mixed up bands or fields would show up below.
    setBand (0, { LowShelf, 87.0f, 1.234f, -7.5f, false });
    setBand (3, { Notch, 4321.0f, 6.5f, 0.0f, true });
    setParameter (P::getTypeParameterID (5), (float) AllPass1st);
    processor->setEditorSize ({ 1200, 700 });
    processor->setSoloedBand (2);

    // Both snapshots are taken from the changed processor before it is replaced, since nothing of
    // it remains afterwards.
    const auto expected = parameterValues();
    const auto state = saveState();

    const auto tree = treeOf (state);
    EXPECT_EQ (tree.getType().toString(), "Sonavex");
    // Children 0 to 30 are the parameter nodes and child 31 is the editor node, which comes last.
    EXPECT_EQ (tree.getNumChildren(), 32);
    EXPECT_EQ (tree.getChild (31).getType().toString(), "editor");
    EXPECT_EQ ((int) tree.getChild (31).getProperty ("size-x"), 1200);
    EXPECT_EQ ((int) tree.getChild (31).getProperty ("size-y"), 700);
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE (tree.getChild (i).hasType ("PARAM")) << i;

    processor = std::make_unique<P>();
    processor->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (parameterValues(), expected);
    EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1200, 700));
    EXPECT_FALSE (processor->isBandSoloed (2)) << "the solo is not stored";
    // Index -1 stands for no solo at all, so this also rules out that a band other than 2 came
    // back soloed.
    EXPECT_TRUE (processor->isBandSoloed (-1));

    const auto* low = processor->getBand (0);
    EXPECT_EQ (low->type, LowShelf);
    EXPECT_EQ (low->frequency, 87.0f);
    EXPECT_NEAR (low->quality, 1.234f, 1.0e-6f);
    // The band holds its gain as a linear factor, about 0.422 for -7.5 dB, so it is converted back
    // before the comparison.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (low->gain.load()), -7.5f, 0.01f);
    EXPECT_FALSE (low->active);
    EXPECT_EQ (processor->getBand (3)->type, Notch);
    EXPECT_EQ (processor->getBand (5)->type, AllPass1st);

    // The restored processor designs from the restored bands.
    processor->prepareToPlay (44100.0, 256);
    // The magnitudes run parallel to this frequency grid, so the index of the smallest magnitude
    // gives the notch frequency. The grid has only discrete points, hence the tolerance of 2.5
    // percent, about 108 Hz around 4321 Hz.
    const auto& grid = processor->getResponseFrequencies();
    const auto notchAt = std::min_element (processor->getBand (3)->magnitudes.begin(), processor->getBand (3)->magnitudes.end())
                         - processor->getBand (3)->magnitudes.begin();
    EXPECT_NEAR (grid[(size_t) notchAt], 4321.0, 4321.0 * 0.025);
}

TEST_F (HostContractTest, EditorSizeRestoreRules)
{
    // Serialises a handmade tree in the same binary form the processor saves, so that incomplete
    // states can be fed in through the normal entry point.
    auto restore = [this] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        processor->setStateInformation (out.getData(), (int) out.getDataSize());
    };

    // A size unlike the defaults makes the next check meaningful: the missing height becomes 500
    // instead of staying at 666.
    processor->setEditorSize ({ 1111, 666 });
    restore (juce::ValueTree ("Sonavex", {}, { juce::ValueTree ("editor", { { "size-x", 1000 } }) }));
    EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1000, 500));

    // Now the width is missing and becomes 900, although the previous restore had left it at 1000.
    // A missing side thus takes its default and not the current value.
    restore (juce::ValueTree ("Sonavex", {}, { juce::ValueTree ("editor", { { "size-y", 640 } }) }));
    EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (900, 640));

    processor->setEditorSize ({ 1111, 666 });
    restore (juce::ValueTree ("AnyRootType"));
    EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1111, 666)) << "no editor node keeps the size";

    // A restored editor node reaches an open editor at once.
    processor->setEditorSize ({ 1200, 700 });
    const auto state = saveState();
    processor = std::make_unique<P>();
    // The editor is opened before the state arrives, so its size can only match if the restore
    // resizes it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 700);
    // The editor belongs to the processor and must be destroyed before it.
    editor.reset();
}

TEST_F (HostContractTest, UnreadableBytesChangeNothing)
{
    setParameter ("Low-frequency", 333.0f);
    processor->setEditorSize ({ 1024, 600 });
    const auto before = parameterValues();
    const auto stateBefore = saveState();

    // Well-formed XML that names a real parameter: if it were parsed as a state, output would drop
    // to 0 and the comparison below would fail.
    const juce::String xml ("<?xml version=\"1.0\"?><Sonavex><PARAM id=\"output\" value=\"0\"/></Sonavex>");
    // The explicit lengths matter for the block of zero bytes, which would have length zero if
    // measured as a C string.
    const std::vector<juce::MemoryBlock> foreign = {
        juce::MemoryBlock(), juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()),
        juce::MemoryBlock ("\0\0\0\0", 4), juce::MemoryBlock ("VC2!", 4),
    };

    for (auto& block : foreign)
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (parameterValues(), before);
        EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1024, 600));
    }

    processor->setStateInformation (nullptr, 0);
    // Comparing the whole saved state also covers the blocks from the loop, including anything
    // that the parameter values and the editor size do not show.
    EXPECT_EQ (saveState(), stateBefore);
}

TEST_F (HostContractTest, RepeatedSavesAreIdenticalAndKeepOneEditorNode)
{
    processor->setEditorSize ({ 1000, 600 });
    const auto first = saveState();
    const auto second = saveState();
    EXPECT_EQ (first, second);

    // The previous content of the destination is replaced, not appended to.
    juce::MemoryBlock reused (100000, true);
    // The block starts with 100000 zero bytes, far from empty, so leftovers before or after the
    // new state would break the equality.
    processor->getStateInformation (reused);
    EXPECT_EQ (reused, first);

    // The size changes after earlier saves have already written an editor node, so the saves that
    // follow must update that node instead of adding another.
    processor->setEditorSize ({ 1300, 800 });
    for (int i = 0; i < 5; ++i)
        saveState();

    const auto tree = treeOf (saveState());
    int editorNodes = 0;
    for (const auto& child : tree)
        editorNodes += child.hasType ("editor") ? 1 : 0;
    EXPECT_EQ (editorNodes, 1);
    EXPECT_EQ ((int) tree.getChildWithName ("editor").getProperty ("size-x"), 1300);

    // Restoring and saving again gives the same bytes.
    const auto state = saveState();
    // A new processor has none of the old one's tree, so equal bytes mean the state alone carries
    // everything that is saved.
    processor = std::make_unique<P>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (saveState(), state);
}

// Hosts compare state bytes (a project's dirty flag): a state saved by a fresh processor, restored
// into one whose parameters were changed and saved again, gives the same bytes. So every parameter
// node holds its value as the parameter state writes it (a double), defaults included; a state
// saved without values (older ones) still restores the defaults, and saves as a fresh one does.
TEST_F (HostContractTest, ASavedStateSavesAgainToTheSameBytesAfterARestore)
{
    const auto fresh = saveState();
    const auto freshValues = parameterValues();

    for (const auto& child : treeOf (fresh))
    {
        const auto isParameterNode = child.hasType ("PARAM");
        // The type matters as well as the number: a ValueTree stream records the type of each
        // property, so an integer 1 and a double 1.0 give different bytes. Nodes that are not
        // parameters, such as the editor node, pass through the first half of the condition.
        EXPECT_TRUE (! isParameterNode || child.getProperty ("value").isDouble()) << child.getProperty ("id").toString();
    }

    // Moves the bands and the output gain away from their defaults, so that a restore which
    // skipped a value would leave a visible difference.
    auto changeEverything = [this]
    {
        for (size_t i = 0; i < P::numBands; ++i)
            setBand (i, { Notch, 3210.0f, 4.5f, 6.0f, false });
        setParameter ("output", 0.25f);
    };

    changeEverything();
    processor->setStateInformation (fresh.getData(), (int) fresh.getSize());
    EXPECT_EQ (parameterValues(), freshValues);
    EXPECT_EQ (saveState(), fresh);

    auto withoutValues = treeOf (fresh);
    // A ValueTree is a handle to shared data, so removing the property through this copy of the
    // child changes withoutValues itself. The bytes in fresh stay as they were, because treeOf
    // built a separate tree from them.
    for (auto child : withoutValues)
        child.removeProperty ("value", nullptr);
    juce::MemoryOutputStream older;
    withoutValues.writeToStream (older);

    // The first restore brought the defaults back, so everything is changed again; otherwise a
    // restore that did nothing would pass.
    changeEverything();
    processor->setStateInformation (older.getData(), (int) older.getDataSize());
    EXPECT_EQ (parameterValues(), freshValues) << "a state without values restores the defaults";
    EXPECT_EQ (saveState(), fresh);
}

TEST_F (HostContractTest, SaveRightAfterAChangeHoldsTheNewValue)
{
    // No message loop runs here, so the parameter state's own timer never writes the tree.
    setParameter ("High-gain", 2.5f);
    setParameter ("Lowest-type", (float) BandPass);
    const auto tree = treeOf (saveState());

    // Looks a value up by parameter id. An id that is not in the tree gives -1, which fails the
    // comparison with 2.5 below.
    auto valueOf = [&tree] (const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
                return (float) child.getProperty ("value");
        return -1.0f;
    };

    // The stored value must match the live parameter closely, while the check against the
    // requested 2.5 is looser, leaving room for rounding in the parameter's own conversion.
    EXPECT_NEAR (valueOf ("High-gain"), getParameter ("High-gain"), 1.0e-6f);
    EXPECT_NEAR (valueOf ("High-gain"), 2.5f, 1.0e-3f);
    EXPECT_EQ (valueOf ("Lowest-type"), (float) BandPass);
}

TEST_F (HostContractTest, FreshSpectraAreReportedOneAtATime)
{
    processor->prepareToPlay (48000.0, 4096);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (processor->getActiveEditor(), editor.get());

    // Exactly one analysis frame per analyser: 4096 samples of a loud sine.
    juce::AudioBuffer<float> buffer (2, 4096);
    // A step of 0.1 radians per sample is about 764 Hz at 48 kHz, well inside the audible range,
    // with a peak of 0.5 on both channels.
    for (int i = 0; i < 4096; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f * std::sin ((float) i * 0.1f));
    process (buffer);

    // A spectrum and its flag are published together; wait until both paths show the frame.
    auto analysed = [this] (bool input)
    {
        juce::Path path;
        processor->buildAnalyserPath (path, { 0, 0, 400, 200 }, 20.0f, input);
        // Y grows downwards and the area is 200 high, so a top edge above 199 means that some part
        // of the curve has risen more than a pixel from the bottom. Polling the path leaves the
        // new-data flags alone, whereas checkAnalysersForNewData would use them up before the
        // checks below.
        return path.getBounds().getY() < 199.0f;
    };

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! (analysed (true) && analysed (false)) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::yield();

    // The loop also ends when the deadline passes, so the condition is tested once more to tell a
    // timeout from success.
    ASSERT_TRUE (analysed (true) && analysed (false)) << "the analysers produced no spectrum within 5 s";
    // Each call reports and clears one flag. With one frame in each of the two analysers, that
    // makes two positive answers and then a negative one.
    EXPECT_TRUE (processor->checkAnalysersForNewData());
    EXPECT_TRUE (processor->checkAnalysersForNewData()) << "the output analyser's flag is left for the next call";
    EXPECT_FALSE (processor->checkAnalysersForNewData());

    editor.reset();
}

// Hosts save and restore on threads of their own while the message thread runs the parameter
// state's flush timer (and our curve poll). The saves copy the tree under the state's lock, the
// restores swap it under that lock: the restored state is the one that ends up, and a save made
// after it gives the same bytes as on the message thread.
TEST_F (HostContractTest, SaveAndRestoreOnAWorkerThreadWhileTheMessageThreadRuns)
{
    processor->prepareToPlay (48000.0, 256);

    std::vector<juce::MemoryBlock> states;
    // Builds two states that differ in frequency, type and width: normalised 0.1 and 0.0 with
    // width 1000, then 0.6 and 0.4 with width 1100. The final checks can therefore tell which one
    // was restored last.
    for (int i = 0; i < 2; ++i)
    {
        P source;
        source.getParameterState().getParameter (P::getFrequencyParameterID (2))->setValueNotifyingHost (0.1f + 0.5f * (float) i);
        source.getParameterState().getParameter (P::getTypeParameterID (4))->setValueNotifyingHost ((float) i * 0.4f);
        source.setEditorSize ({ 1000 + 100 * i, 600 });
        states.emplace_back();
        source.getStateInformation (states.back());
    }

    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            // Even rounds take the first state and odd rounds the second, so the last round, 199,
            // ends on states[1].
            const auto& state = states[(size_t) round % 2];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
        }
        done = true;
    });

    // Message dispatch has to stay on this thread, so it runs in slices of one millisecond and
    // looks at the flag between them.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    // Joining guarantees that the worker no longer touches the processor when the results are
    // read, and a std::thread that is still joinable would end the program on destruction.
    worker.join();

    // The last restore was states[1].
    P reference;
    // This processor has seen nothing but one restore on the message thread, so its save shows
    // what the state should look like without any concurrency.
    reference.setStateInformation (states[1].getData(), (int) states[1].getSize());
    juce::MemoryBlock expected, saved;
    reference.getStateInformation (expected);
    saved = saveState();
    // Comparing as XML text makes a mismatch readable in the test output, which raw bytes would
    // not be.
    EXPECT_EQ (treeOf (saved).toXmlString(), treeOf (expected).toXmlString());
    EXPECT_EQ (processor->getEditorSize(), juce::Point<int> (1100, 600));
}
