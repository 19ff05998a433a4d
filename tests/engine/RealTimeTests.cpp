// The audio thread's contract: processBlock allocates nothing, whatever the block size, the channel
// count, an open editor, or a band switched between first- and second-order types between blocks.

#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <thread>
#include <vector>

namespace
{
using P = SonavexAudioProcessor;

struct RealTimeCase
{
    int channels;
    bool withEditor;
};

// Googletest finds this through argument-dependent lookup, so it must stay in the namespace of
// RealTimeCase. A failing case then prints as "8 channels with editor".
void PrintTo (const RealTimeCase& c, std::ostream* os)
{
    *os << c.channels << " channels" << (c.withEditor ? " with editor" : "");
}

class ProcessBlockAllocations : public ProcessorFixture, public ::testing::WithParamInterface<RealTimeCase>
{
};
} // namespace

// Keeps the optimiser from removing an allocation whose result is never used.
template <typename T>
void escape (T* p) { asm volatile ("" : : "g"(p) : "memory"); }

TEST (AllocationCounter, SeesEveryKindOfAllocation)
{
    SONAVEX_SKIP_WITHOUT_ALLOCATION_COUNTER();

    AllocationCounter counter;
    auto* object = new int (3);
    escape (object);
    delete object;
    std::vector<float> vector (100);
    escape (vector.data());
    void* raw = std::malloc (10);
    escape (raw);
    std::free (raw);
    void* aligned = nullptr;
    ASSERT_EQ (posix_memalign (&aligned, 64, 128), 0);
    escape (aligned);
    std::free (aligned);
    juce::HeapBlock<float> heap (33);
    escape (heap.get());
    // One each from new, the vector, malloc, posix_memalign and the HeapBlock. The frees in
    // between do not lower the count.
    EXPECT_EQ (counter.getNumAllocations(), 5u);
    // These are the requested sizes: one int of 4 bytes, 100 floats, 10 raw bytes, 128 aligned
    // bytes (the alignment of 64 adds nothing) and 33 floats, 674 in all.
    EXPECT_EQ (counter.getNumBytesAllocated(), 4u + 400u + 10u + 128u + 132u);
    // The vector is still in scope as well, so 400 + 132 bytes have not been freed at this point.
    EXPECT_GT (counter.getNumBytesRetained(), 0) << "the heap block is still held";
}

TEST_P (ProcessBlockAllocations, ProcessBlockAllocatesNothing)
{
    SONAVEX_SKIP_WITHOUT_ALLOCATION_COUNTER();

    const auto [channels, withEditor] = GetParam();
    setChannels (channels);
    // Stops the test if setChannels failed, since its own ASSERT returns only from the helper.
    ASSERT_EQ (processor->getTotalNumOutputChannels(), channels);
    // Prepared for 4096 samples, the largest of the block sizes below; no block may exceed what
    // was announced here.
    processor->prepareToPlay (48000.0, 4096);

    // The caller owns the editor that createEditorIfNeeded returns. If an ASSERT leaves the test
    // early, this local still deletes it before the fixture destroys the processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (withEditor)
    {
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (processor->getActiveEditor(), nullptr);
    }

    juce::AudioBuffer<float> storage (channels, 4096);
    // Seeding with the channel count makes each case repeatable. The samples lie between -1 and 1.
    juce::Random random (channels);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < 4096; ++i)
            storage.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Alternating orders, so every band keeps switching between first- and second-order designs.
    const int types[] = { HighPass1st, Peak, NoFilter, LowPass, AllPass1st, Notch, LowPass1st, HighShelf,
                          HighPass, AllPass, BandPass, LowShelf };
    // Runs from a single sample up to the prepared maximum, with odd sizes and sizes one short of
    // a power of two in between. Four rounds over the 13 sizes give 52 steps.
    const int blockSizes[] = { 1, 2, 3, 17, 64, 100, 256, 511, 512, 1024, 2048, 4095, 4096 };

    juce::MidiBuffer midi;
    int step = 0;

    for (int round = 0; round < 4; ++round)
        for (auto blockSize : blockSizes)
        {
            const auto band = (size_t) (step % 6);
            setParameter (P::getTypeParameterID (band), (float) types[step % 12]);
            if (step % 5 == 0)
                processor->setSoloedBand (step % 10 == 0 ? (int) band : -1);
            // The band comes from the step divided by 7 and the value from the step's parity: step
            // 7 switches band 1 on, step 14 switches band 2 off.
            if (step % 7 == 0)
                setParameter (P::getActiveParameterID ((size_t) (step / 7) % 6), (float) (step % 2));
            // On these steps the remainder is 0 or 4, so the output alternates between 0.5 and
            // 0.9.
            if (step % 4 == 0)
                setParameter ("output", 0.5f + 0.1f * (float) (step % 8));
            ++step;

            // Refers to the storage's channels without copying them, so each block is processed in
            // place and the next one starts from samples already filtered.
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, blockSize);
            size_t allocations = 0;

            {
                // The counter lives only around processBlock. The parameter changes above may
                // allocate here, and the count is copied out before the assertion below builds its
                // message.
                AllocationCounter counter;
                processor->processBlock (block, midi);
                allocations = counter.getNumAllocations();
            }

            // The step has already been advanced, hence the minus one to name the type just set.
            ASSERT_EQ (allocations, 0u) << "block of " << blockSize << " after switching band " << band
                                        << " to type " << types[(step - 1) % 12];
        }

    // The editor must be gone before its processor is, and the processor belongs to the fixture,
    // which is torn down after this body.
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Engine, ProcessBlockAllocations,
                          ::testing::Values (RealTimeCase { 1, false }, RealTimeCase { 2, false }, RealTimeCase { 8, false },
                                             RealTimeCase { 1, true }, RealTimeCase { 2, true }, RealTimeCase { 8, true }),
                          [] (const auto& testInfo)
                          {
                              // Test names may hold only letters, digits and underscores, so the
                              // parts are joined without spaces, as in "8ChannelsWithEditor".
                              return std::to_string (testInfo.param.channels) + "Channels"
                                     + (testInfo.param.withEditor ? "WithEditor" : "WithoutEditor");
                          });

// Automation as a VST3 host delivers it: on the audio thread, between (and inside) process calls.
// Every change there, and the block that follows, allocates nothing: all six frequencies every
// block, a type switch between first- and second-order designs every 16th block, solo, active
// and output changes. The message thread sits in join() meanwhile, so nothing is flushed.
class AudioThreadAutomationAllocations : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
};

// Unlike the test above, the parameter changes are counted along with the block, because here they
// run on the audio thread too.
TEST_P (AudioThreadAutomationAllocations, ChangesAndBlocksOnTheAudioThreadAllocateNothing)
{
    SONAVEX_SKIP_WITHOUT_ALLOCATION_COUNTER();

    const auto blockSize = GetParam();
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (blockSize);
    juce::MidiBuffer midi;

    const int types[] = { HighPass1st, Peak, LowPass1st, Notch, AllPass1st, HighShelf, NoFilter, LowPass };
    // The parameters are looked up before the thread starts. Building id strings and searching for
    // them inside the counted stretch could allocate and be blamed on the processor. The pointers
    // stay valid because the fixture's processor outlives the thread.
    std::vector<juce::RangedAudioParameter*> frequencyParameters, typeParameters, qualityParameters, gainParameters,
        activeParameters;

    for (size_t b = 0; b < P::numBands; ++b)
    {
        frequencyParameters.push_back (&parameter (P::getFrequencyParameterID (b)));
        typeParameters.push_back (&parameter (P::getTypeParameterID (b)));
        qualityParameters.push_back (&parameter (P::getQualityParameterID (b)));
        gainParameters.push_back (&parameter (P::getGainParameterID (b)));
        activeParameters.push_back (&parameter (P::getActiveParameterID (b)));
    }

    auto& output = parameter ("output");
    size_t allocations = 0;
    // Remains -1 if no block allocates; otherwise it holds the first one, for the failure message.
    int firstAllocatingBlock = -1;

    std::thread audioThread ([&]
    {
        for (int block = 0; block < 400; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            AllocationCounter counter;

            // These values are already normalised and stay between 0 and 0.99: in block 1, band 2
            // gets (7 + 26) % 100 / 100 = 0.33. Every band moves in every block.
            for (size_t b = 0; b < P::numBands; ++b)
                frequencyParameters[b]->setValueNotifyingHost ((float) ((block * 7 + (int) b * 13) % 100) / 100.0f);

            if (block % 16 == 0)
            {
                const auto band = (size_t) (block / 16) % P::numBands;
                // The type is a real value and needs converting, while the random quality and gain
                // are used directly as normalised values. In block 32 the index is 2, so band 2
                // becomes LowPass1st.
                typeParameters[band]->setValueNotifyingHost (typeParameters[band]->convertTo0to1 ((float) types[(block / 16) % 8]));
                qualityParameters[band]->setValueNotifyingHost (random.nextFloat());
                gainParameters[band]->setValueNotifyingHost (random.nextFloat());
            }

            // Block 40 solos band 4 and block 50 passes -1, so a solo lasts ten blocks and is
            // followed by ten without one.
            if (block % 10 == 0)
                processor->setSoloedBand (block % 20 == 0 ? (block / 10) % 6 : -1);

            if (block % 12 == 0)
                activeParameters[(size_t) (block / 12) % P::numBands]->setValueNotifyingHost ((float) (block % 24 == 0));

            if (block % 5 == 0)
            {
                // The parameter's own setValue plus the listener call, as a wrapper does it.
                output.setValue (random.nextFloat());
                output.sendValueChangedMessageToListeners (output.getValue());
            }

            processor->processBlock (buffer, midi);

            // The counter is read after processBlock and before it goes out of scope at the end of
            // the iteration, so one figure covers the changes and the block together.
            if (counter.getNumAllocations() > 0 && firstAllocatingBlock < 0)
                firstAllocatingBlock = block;

            allocations += counter.getNumAllocations();
        }
    });

    // The join must come before the results are read: it is what makes the plain variables and the
    // buffer written by the thread visible here.
    audioThread.join();

    EXPECT_EQ (allocations, 0u) << "first in block " << firstAllocatingBlock;

    // Checks the first channel of the last block, since a filter that became unstable under these
    // fast changes would leave infinities or NaNs in its output.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

INSTANTIATE_TEST_SUITE_P (Engine, AudioThreadAutomationAllocations, ::testing::Values (1, 64, 512),
                          [] (const auto& testInfo) { return "Block" + std::to_string (testInfo.param); });
