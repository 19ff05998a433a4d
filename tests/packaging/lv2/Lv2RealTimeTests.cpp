// The LV2's run() under a host that changes its ports every block: no allocation and no lock on
// the calling thread, counted around the whole run() call (the module's own code, JUCE's and the
// C++ library's included), at the block sizes hosts use.

#include <gtest/gtest.h>

#include <lv2/state/state.h>

#include <cmath>
#include <random>

#include "common/ExpectedParameters.h"
#include "engine/AllocationCounter.h"
#include "Lv2PluginHost.h"

#if ! defined(SONAVEX_SANITIZER)
 #include "AudioThreadProbe.h"
#endif

namespace
{
   #if defined(SONAVEX_SANITIZER)
    constexpr bool isSanitizerBuild = true;
   #else
    constexpr bool isSanitizerBuild = false;
   #endif

    // The lock acquisitions (plain, tried, read-write) made on this thread while an instance
    // lives, counted by AudioThreadProbe. Sanitizer builds have no probe: their runtimes
    // interpose the same calls.
    class LockCount
    {
    public:
        LockCount() noexcept
        {
           #if ! defined(SONAVEX_SANITIZER)
            AudioThreadProbe::reset();
            AudioThreadProbe::arm();
           #endif
        }

        ~LockCount() noexcept { stop(); }

        /** Stops counting and returns what was counted. */
        std::uint64_t stop() noexcept
        {
           #if ! defined(SONAVEX_SANITIZER)
            if (counting)
            {
                AudioThreadProbe::disarm();
                counting = false;
                locks = AudioThreadProbe::getNumDroppedEvents();

                for (size_t i = 0; i < AudioThreadProbe::getNumEvents(); ++i)
                {
                    const auto& event = AudioThreadProbe::getEvent (i);
                    using Kind = AudioThreadProbe::Kind;

                    if (event.kind == Kind::mutexLock || event.kind == Kind::mutexTryLock || event.kind == Kind::readWriteLock)
                        locks += event.count;
                }
            }
           #endif
            return locks;
        }

        static bool countsLocks() noexcept
        {
           #if defined(SONAVEX_SANITIZER)
            return false;
           #else
            return AudioThreadProbe::isInterposing();
           #endif
        }

        LockCount (const LockCount&) = delete;
        LockCount& operator= (const LockCount&) = delete;

    private:
        [[maybe_unused]] bool counting = true;
        std::uint64_t locks = 0;
    };
}

// The counters see what the module does: saving its state allocates and locks inside it.
TEST (Lv2RealTime, CountersSeeTheModulesAllocationsAndLocks)
{
    if (isSanitizerBuild)
        GTEST_SKIP() << "sanitizer build: the sanitizer's runtime interposes the same calls";
    ASSERT_TRUE (AllocationCounter::countsAllocations());
    ASSERT_TRUE (LockCount::countsLocks()) << "the lock probe is not in front of the C library";

    Lv2PluginHost host (SONAVEX_LV2_BUNDLE, SONAVEX_LV2_URI, 48000.0, 64);
    ASSERT_TRUE (host.isReady()) << host.getError();
    auto* handle = lilv_instance_get_handle (host.getInstance());
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (host.getInstance(), LV2_STATE__interface));
    ASSERT_NE (state, nullptr);

    const auto store = [] (LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t)
    { return LV2_STATE_SUCCESS; };
    const AllocationCounter allocations;
    LockCount locks;
    EXPECT_EQ (state->save (handle, store, nullptr, LV2_STATE_IS_POD, nullptr), LV2_STATE_SUCCESS);
    EXPECT_GT (allocations.getNumAllocations(), 0u);
    EXPECT_GT (locks.stop(), 0u);
}

class Lv2RunRealTime : public ::testing::TestWithParam<int>
{};

// Every block: all six frequencies and gains, qualities, the output; every 16th block a band's type
// switches between first- and second-order designs; active flags toggle; now and then a port
// holds a value that is not finite.
TEST_P (Lv2RunRealTime, RunAllocatesNothingAndTakesNoLockWhileEveryPortMoves)
{
    if (isSanitizerBuild)
        GTEST_SKIP() << "sanitizer build: the sanitizer's runtime interposes the same calls";
    ASSERT_TRUE (AllocationCounter::countsAllocations());
    ASSERT_TRUE (LockCount::countsLocks()) << "the lock probe is not in front of the C library";

    const auto blockSize = GetParam();
    Lv2PluginHost host (SONAVEX_LV2_BUNDLE, SONAVEX_LV2_URI, 48000.0, blockSize);
    ASSERT_TRUE (host.isReady()) << host.getError();

    std::vector<std::string> symbols;

    for (const auto& parameter : expectedParameters())
        symbols.push_back (expectedPortSymbol (parameter.id));

    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const int types[] { 2, 8, 10, 1, 6, 9, 0, 11 };
    size_t allocations = 0, locks = 0;
    int firstBlockWithEither = -1;

    for (int block = 0; block < 400; ++block)
    {
        for (auto* channel : { host.getInputBuffer (0), host.getInputBuffer (1) })
            for (int i = 0; i < blockSize; ++i)
                channel[i] = unit (random) - 0.5f;

        for (size_t b = 0; b < expectedBands().size(); ++b)
        {
            const std::string prefix = expectedPortSymbol (expectedBands()[b].prefix) + "_";
            host.setPort (prefix + "frequency", 20.0f * std::pow (1000.0f, unit (random)));
            host.setPort (prefix + "gain", -24.0f + 48.0f * unit (random));
            host.setPort (prefix + "quality", 0.1f + 9.9f * unit (random));

            if (block % 16 == (int) b)
                host.setPort (prefix + "type", (float) types[(block / 16 + (int) b) % 8]);

            if (block % 12 == (int) b)
                host.setPort (prefix + "active", (float) ((block / 12) % 2));
        }

        host.setPort ("output", -20.0f + 26.0f * unit (random));

        if (block % 7 == 0)
            host.setPort (symbols[(size_t) block % symbols.size()], std::nanf (""));

        const AllocationCounter allocationCounter;
        LockCount lockCount;
        lilv_instance_run (host.getInstance(), (uint32_t) blockSize);
        const auto locked = lockCount.stop();
        const auto allocated = allocationCounter.getNumAllocations();
        allocations += allocated;
        locks += locked;

        if ((allocated > 0 || locked > 0) && firstBlockWithEither < 0)
            firstBlockWithEither = block;
    }

    EXPECT_EQ (allocations, 0u) << "first in block " << firstBlockWithEither;
    EXPECT_EQ (locks, 0u) << "first in block " << firstBlockWithEither;
}

INSTANTIATE_TEST_SUITE_P (Blocks, Lv2RunRealTime, ::testing::Values (1, 64, 512, 4096),
                          [] (const auto& testInfo)
                          { return "Block" + std::to_string (testInfo.param); });
