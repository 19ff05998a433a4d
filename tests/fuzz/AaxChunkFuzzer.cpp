// The two chunks an AAX host stores and hands back ("pval", the parameter values, and "juce",
// the processor's state), through the parameters object as the host calls it. The first byte
// picks the chunk, the rest is its content. Checks: every parameter in range, the chunks the
// object writes afterwards read back to themselves, a rendered buffer finite.

#include "tests/fuzz/FuzzTarget.h"
#include "packaging/aax/AaxParameters.h"
#include "packaging/aax/layer/HostServices.h"
#include "packaging/aax/layer/StemFormat.h"
#include "tests/fuzz/FuzzChecks.h"

namespace
{
    class SilentHost final : public aaxlayer::HostServices
    {
    public:
        double getSampleRate() const override { return 48000.0; }
        uint32_t getInputStemFormat() const override { return aaxlayer::stemStereo; }
        uint32_t getOutputStemFormat() const override { return aaxlayer::stemStereo; }
        void parameterChanged (const char*, double value) override
        {
            // Written as a negated range test so that NaN, which fails every comparison, is
            // reported as well.
            if (! (value >= 0.0 && value <= 1.0))
                FuzzChecks::fail ("a parameter value reported to the host is outside 0..1: " + juce::String (value));
        }
        void beginParameterEdit (const char*) override {}
        void endParameterEdit (const char*) override {}
        void viewSizeChanged (int32_t, int32_t) override {}
    };

    // Asks for the size, then reads the content, as a host does. The ids passed in are the
    // object's own, so a refusal is a failure.
    juce::MemoryBlock chunkOf (AaxParameters& parameters, uint32_t id)
    {
        uint32_t size = 0;

        if (parameters.getChunkSize (id, &size) != aaxlayer::ok)
            FuzzChecks::fail ("no size for a chunk of its own");

        juce::MemoryBlock chunk (size);

        if (parameters.getChunk (id, chunk.getData(), size, &size) != aaxlayer::ok)
            FuzzChecks::fail ("no chunk of its own");

        // getChunk receives the size variable again and may lower it; trimming the block keeps
        // unused bytes out of the comparison.
        chunk.setSize (size);
        return chunk;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // Declared before the parameters object, so it is destroyed after it and the pointer passed to
    // initialise stays valid.
    SilentHost host;
    AaxParameters parameters;

    if (parameters.initialise (&host) != aaxlayer::ok)
        FuzzChecks::fail ("the parameters object does not initialise");

    // Only the lowest bit counts: a first byte of 0x00 picks "pval" and 0x01 picks "juce".
    const auto chunkID = (data[0] & 1) == 0 ? AaxParameters::parameterValuesChunkID : AaxParameters::juceChunkID;
    // The result is ignored because arbitrary content may be refused; the parameters have to be in
    // range either way.
    parameters.setChunk (chunkID, data + 1, (uint32_t) std::min<size_t> (size - 1, UINT32_MAX));
    FuzzChecks::expectParametersInRange (parameters.getProcessor());

    // The object's state is written out, read back and written again, and the two versions must be
    // equal byte for byte. The second chunk starts from the state the first one left.
    for (const auto id : { AaxParameters::parameterValuesChunkID, AaxParameters::juceChunkID })
    {
        const auto chunk = chunkOf (parameters, id);

        if (parameters.setChunk (id, chunk.getData(), (uint32_t) chunk.getSize()) != aaxlayer::ok)
            FuzzChecks::fail ("refuses a chunk of its own");

        if (const auto again = chunkOf (parameters, id); again != chunk)
            FuzzChecks::fail (juce::String (id == AaxParameters::juceChunkID ? "juce" : "pval") + " chunk of its own ("
                              + juce::String ((int) chunk.getSize()) + " bytes) reads back as another ("
                              + juce::String ((int) again.getSize()) + " bytes)");
    }

    std::vector<std::vector<float>> input (2, std::vector<float> (256)), output (2, std::vector<float> (256));
    // The fixed seed keeps the audio the same from run to run, so a failure depends only on the
    // fuzzer's input.
    juce::Random random (1);

    for (auto& channel : input)
        for (auto& sample : channel)
            sample = random.nextFloat() * 2.0f - 1.0f;

    const float* inputs[] { input[0].data(), input[1].data() };
    float* outputs[] { output[0].data(), output[1].data() };
    int32_t length = 256, bypass = 0;
    // The context only points at the buffers, the length and the bypass flag, so these locals must
    // outlive the call. Bypass is 0, so the audio is to be processed with the state restored
    // above.
    aaxlayer::AlgorithmContext context { inputs, outputs, &length, &bypass, parameters.getAlgorithmInstanceData() };
    aaxlayer::AlgorithmContext* const contexts[] { &context };
    AaxParameters::processAll (contexts, 1);

    for (const auto& channel : output)
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                FuzzChecks::fail ("non-finite AAX output");

    return 0;
}
