#pragma once

#include <array>
#include <vector>

// The equaliser's signal path: six second-order sections in series followed by a linear output
// gain, run in place on every channel, in double precision (state and coefficients).
//
// A bypassed stage still runs its state on its input (so switching it back on is smooth) and
// passes that input on unchanged. Everything but prepare() is real-time safe: no allocation,
// no lock. The kernel itself is not thread safe: its owner hands it new sections on the audio
// thread, between process() calls.
class CascadeKernel
{
public:
    static constexpr int numStages = 6;

    /** One normalised second-order section (a0 = 1), run in transposed direct form II:
        y = b0 x + s1,  s1 = b1 x - a1 y + s2,  s2 = b2 x - a2 y. A first-order section has
        b2 = a2 = 0. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** The implementation process() runs. All give the same output within double precision:
        scalar is the portable reference; sse2 (every x86-64 processor) runs a channel pair in one
        register; avx2 (AVX2 and FMA, chosen at run time; not in Windows builds) a pair with the
        stages spread over a 256-bit register. Both SIMD paths skew the stages by a sample each. */
    enum class Path
    {
        scalar,
        sse2,
        avx2
    };

    CascadeKernel();

    /** Sizes the state for up to maxChannels channels and clears it. Allocates: call it where
        allocation is allowed (prepareToPlay). */
    void prepare (int maxChannels);

    /** Clears the state of every stage and channel. */
    void reset() noexcept;

    void setSection (int stage, const Section& section) noexcept;
    const Section& getSection (int stage) const noexcept;
    void setBypassed (int stage, bool shouldBeBypassed) noexcept;
    bool isBypassed (int stage) const noexcept;
    void setOutputGain (float linearGain) noexcept;

    /** Filters the first min(numChannels, getNumPreparedChannels()) channels in place; the
        others are left as they are. Any numSamples >= 0. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    int getNumPreparedChannels() const noexcept { return preparedChannels; }

    /** The fastest implementation this processor runs; process() uses it unless told otherwise. */
    static Path fastestAvailablePath() noexcept;
    Path getPath() const noexcept { return path; }
    /** For tests and benchmarks: a path this processor cannot run falls back to the fastest it can. */
    void usePath (Path newPath) noexcept;
    /** Whether this build and this processor can run the path (scalar always can). */
    static bool isPathAvailable (Path candidate) noexcept;

    /** The running state of one channel: s1 and s2 of each stage. Public for the implementation
        paths, which live in files of their own. */
    struct ChannelState
    {
        std::array<double, numStages> s1 {}, s2 {};
    };

private:
    void processScalar (float* const* channels, int numChannels, int numSamples) noexcept;
    void clearUnusableState (int numChannels) noexcept;

    std::array<Section, numStages> sections {};
    std::array<bool, numStages> bypassed {};
    float outputGain = 1.0f;

    std::vector<ChannelState> state;
    int preparedChannels = 0;
    Path path = Path::scalar;
};
