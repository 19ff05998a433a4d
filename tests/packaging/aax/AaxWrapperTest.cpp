// The wrapper classes in process, where the host cannot look: how the processor is created and
// prepared, what the juce chunk holds, and that rendering allocates nothing.

#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "DisplayCheck.h"
#include "TestHostServices.h"
#include "engine/SonavexAudioProcessor.h"
#include "packaging/aax/AaxParameters.h"
#include "packaging/aax/AaxView.h"
#include "packaging/aax/layer/StemFormat.h"

//==================================================================================================
// Allocation counting on the calling thread only (the analyser threads may allocate). malloc,
// calloc and realloc are interposed too, since JUCE's buffers allocate through them (glibc).
// Sanitizer builds keep the sanitizer's allocator: there nothing is interposed or counted.
#if ! defined (SONAVEX_SANITIZER)
namespace
{
    // Each thread has its own flag and count, so only allocations made by the test's thread
    // between switching the flag on and off are counted.
    thread_local bool countAllocations = false;
    thread_local int numAllocations = 0;

    // Passes the pointer through unchanged, so it can wrap an allocator's return value; failed
    // allocations are not counted.
    void* noteAllocation (void* memory) noexcept
    {
        if (countAllocations && memory != nullptr)
            ++numAllocations;

        return memory;
    }
}

#if defined (__GLIBC__)
extern "C"
{
    // glibc's own entry points to its allocator. The replacements below must call these, since
    // calling malloc from malloc would recurse without end. As the memory still comes from glibc's
    // heap, free needs no replacement.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);

    void* malloc (size_t size)               { return noteAllocation (__libc_malloc (size)); }
    void* calloc (size_t count, size_t size) { return noteAllocation (__libc_calloc (count, size)); }
    void* realloc (void* memory, size_t size) { return noteAllocation (__libc_realloc (memory, size)); }
}
#endif

// Goes through std::malloc, so with glibc the interposed malloc counts it. A size of 0 becomes 1
// because malloc (0) may return null, while operator new must return a non-null pointer or throw.
void* operator new (std::size_t size)
{
    if (void* memory = std::malloc (size != 0 ? size : 1))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                          { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return std::malloc (size != 0 ? size : 1); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size != 0 ? size : 1); }
// The deletes are replaced together with the news: memory that came from malloc has to go back
// through free.
void operator delete (void* memory) noexcept                     { std::free (memory); }
void operator delete[] (void* memory) noexcept                   { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept        { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept      { std::free (memory); }
#endif

//==================================================================================================
class AaxWrapper : public testing::Test
{
protected:
    void SetUp() override
    {
        // The context read its instance data pointer from parameters when the fixture was
        // constructed, before this call, so that pointer has to stay valid across initialise.
        ASSERT_EQ (parameters.initialise (&host), aaxlayer::ok);
    }

    /** Renders one buffer of noise through the process procedure, as the host does. */
    void render (int length, bool bypassed = false)
    {
        // Only the first length samples are refilled, and length must not exceed the 8192 samples
        // each channel holds.
        for (auto& channel : input)
            for (int i = 0; i < length; ++i)
                channel[(size_t) i] = random.nextFloat() - 0.5f;

        // The context holds the addresses of these two members, so assigning them is all it takes
        // to change what the process procedure reads.
        bypassPort = bypassed ? 1 : 0;
        bufferLength = length;
        aaxlayer::AlgorithmContext* const contexts[] { &context };
        AaxParameters::processAll (contexts, 1);
    }

    // Declaration order matters: JUCE is initialised before the parameters object exists and shut
    // down after it is gone, and the host outlives the parameters that were given its address.
    juce::ScopedJuceInitialiser_GUI juce;
    TestHostServices host { 48000.0, aaxlayer::stemStereo, aaxlayer::stemStereo };
    AaxParameters parameters;

    juce::Random random { 3 };
    std::vector<std::vector<float>> input { 2, std::vector<float> (8192) };
    std::vector<std::vector<float>> output { 2, std::vector<float> (8192) };
    // These pointers are taken once, so the channel vectors must never be resized; render writes
    // into them in place.
    const float* inputs[2] { input[0].data(), input[1].data() };
    float* outputs[2] { output[0].data(), output[1].data() };
    int32_t bufferLength = 0;
    int32_t bypassPort = 0;
    aaxlayer::AlgorithmContext context { inputs, outputs, &bufferLength, &bypassPort, parameters.getAlgorithmInstanceData() };
};

TEST_F (AaxWrapper, ProcessorKnowsItRunsAsAax)
{
    EXPECT_EQ (parameters.getProcessor().wrapperType, juce::AudioProcessor::wrapperType_AAX);

    // The mark is taken back after the construction.
    SonavexAudioProcessor plain;
    // A processor constructed outside the wrapper must not inherit the AAX type, even while a
    // wrapped one is alive.
    EXPECT_EQ (plain.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
}

TEST_F (AaxWrapper, ProcessorIsPreparedAgainWhenTheBufferGrows)
{
    auto& processor = parameters.getProcessor();
    EXPECT_EQ (processor.getSampleRate(), 48000.0);
    EXPECT_EQ (processor.getBlockSize(), AaxParameters::initialBufferLength);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);

    // The prepared size grows but never shrinks: 512 fits the initial 1024, 4096 forces a new
    // preparation, 2000 then keeps 4096, and 8192 grows it again.
    const std::pair<int, int> lengthsAndPrepared[] { { 512, 1024 }, { 1024, 1024 }, { 4096, 4096 }, { 2000, 4096 }, { 8192, 8192 } };

    for (auto [length, prepared] : lengthsAndPrepared)
    {
        render (length);
        EXPECT_EQ (processor.getBlockSize(), prepared) << "after a buffer of " << length;
    }
}

TEST_F (AaxWrapper, JuceChunkIsExactlyTheProcessorState)
{
    ASSERT_EQ (parameters.setParameterValue ("Low-gain", 0.9), aaxlayer::ok);

    // The size is asked for first, the block is allocated to match, and the same variable then
    // serves as capacity and as result. Comparing the blocks also compares their sizes, so extra
    // bytes around the state would fail the test.
    uint32_t size = 0;
    ASSERT_EQ (parameters.getChunkSize (AaxParameters::juceChunkID, &size), aaxlayer::ok);
    juce::MemoryBlock chunk (size);
    ASSERT_EQ (parameters.getChunk (AaxParameters::juceChunkID, chunk.getData(), size, &size), aaxlayer::ok);

    juce::MemoryBlock state;
    parameters.getProcessor().getStateInformation (state);
    EXPECT_EQ (chunk, state);
}

TEST_F (AaxWrapper, ProcessingAllocatesNothingOncePrepared)
{
   #if defined (SONAVEX_SANITIZER)
    GTEST_SKIP() << "sanitizer build: the sanitizer's allocator replaces the allocation counter";
   #else
    // Grows the prepared size beyond the initial one, so that neither length used in the counted
    // loop needs a new preparation.
    render (4096);   // grows and prepares: allowed to allocate
    render (512);

    countAllocations = true;

    // Even blocks have 512 samples and odd ones 4096, so the length changes at every step. Blocks
    // 49, 99, 149 and 199 are bypassed, which covers switching into bypass and, after the first
    // three, back out of it.
    for (int block = 0; block < 200; ++block)
        render (block % 2 == 0 ? 512 : 4096, block % 50 == 49);

    // Counting stops before the expectation, so that allocations made by the test framework are
    // not included.
    countAllocations = false;
    EXPECT_EQ (numAllocations, 0);
   #endif
}

TEST_F (AaxWrapper, ViewFollowsTheEditorWhenARestoreResizesIt)
{
    ASSERT_TRUE (isDisplayAvailable()) << "no X display (DISPLAY: the fixture's Xvfb)";

    // The larger size is carried over purely as saved state: the processor that produced it is
    // gone before the view opens.
    juce::MemoryBlock largeEditorState;
    {
        SonavexAudioProcessor other;
        other.setEditorSize ({ 1200, 700 });
        other.getStateInformation (largeEditorState);
    }

    AaxView view;
    ASSERT_EQ (view.initialise (&parameters), aaxlayer::ok);
    ASSERT_EQ (view.open (nullptr), aaxlayer::ok);

    ASSERT_EQ (parameters.setChunk (AaxParameters::juceChunkID, largeEditorState.getData(),
                                    (uint32_t) largeEditorState.getSize()), aaxlayer::ok);
    // The state is restored while the editor is open; one idle call later, both the view and the
    // host must have the new size.
    view.idle();

    int32_t width = 0, height = 0;
    ASSERT_EQ (view.getSize (&width, &height), aaxlayer::ok);
    EXPECT_EQ (width, 1200);
    EXPECT_EQ (height, 700);
    EXPECT_EQ (host.viewWidth, 1200);
    EXPECT_EQ (host.viewHeight, 700);
    EXPECT_EQ (view.close(), aaxlayer::ok);
    // Closing must also delete the editor, as the processor would otherwise still report it as
    // active.
    EXPECT_EQ (parameters.getProcessor().getActiveEditor(), nullptr);
}
