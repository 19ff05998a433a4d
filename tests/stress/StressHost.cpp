/*
 * Loads a built VST3 plug-in and plays host to it from three threads at once, looking for hangs,
 * bad samples and lost state. The calling thread acts as the UI: it opens and closes the editor,
 * changes parameters and runs the checks round by round, while one thread processes paced noise
 * blocks and another restores states. Requests to the audio thread travel through atomics, work
 * for the state thread through a mode guarded by stateMutex and announced on stateWake. A failure
 * recorded on one thread ends the loops of the others, and tearDown() joins both workers before
 * the instance and then the module go away.
 */
#include "StressHost.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <time.h>

#include "common/JuceStringHash.h"
#include "common/StoredTree.h"
#include "MemoryStream.h"
#include "ParameterChanges.h"

using namespace Steinberg;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace
{
    // Counted along the running stream position, not from the start of a block: blocks of 64 carry
    // two points each, blocks of 1 carry a point in one block out of 32.
    constexpr int automationInterval = 32;      // samples between automation points
    constexpr int movingParametersPerBlock = 3; // the points of a block share these, so queues hold several
    // Once the pool holds this many, checkSaveAndRestore() overwrites a random entry instead of
    // growing it.
    constexpr size_t maxStoredStates = 12;

    const double sampleRates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blockSizes[] { 1, 64, 512, 1024, 4096 };

    // Xlib's default handler ends the process on a protocol error. Returning from this one lets
    // the run go on.
    int ignoreXError (::Display*, XErrorEvent*) { return 0; }

    /** The processor's part of a component state: JUCE's wrapper appends its own trailer. */
    std::vector<std::uint8_t> processorPart (const std::vector<std::uint8_t>& state)
    {
        static const std::string marker = "JUCEPrivateData";

        // 16 is two 8-byte fields, the zeros before the private tree and the size after it. With
        // the 15 characters of the marker, a trailer is at least 31 bytes, so a shorter state has
        // none and comes back whole.
        if (state.size() < marker.size() + 16
            || std::memcmp (state.data() + state.size() - marker.size(), marker.data(), marker.size()) != 0)
            return state;

        std::uint64_t privateSize = 0;
        // Copied rather than read through a cast pointer, since the field can sit at any
        // alignment. Its bytes are taken in the host's own order, so this expects a little-endian
        // machine.
        std::memcpy (&privateSize, state.data() + state.size() - marker.size() - 8, 8);

        if (privateSize + marker.size() + 16 > state.size())
            return state;

        // Example: 40 processor bytes, 8 zeros, a 29-byte tree, the 8-byte size and the 15-byte
        // marker make 100 bytes. 29 + 15 + 16 = 60 are cut off and the first 40 remain.
        return { state.begin(), state.end() - (std::ptrdiff_t) (privateSize + marker.size() + 16) };
    }

    /** Parameter values (by string ID) and the editor size that a stored state holds. */
    struct StoredValues
    {
        // Stays false when the tree does not parse. Callers have to look at it first, because an
        // empty map with valid set means something else: every parameter at its default.
        bool valid = false;
        std::map<std::string, double> values;
        // -1 stands for a size the state does not hold, so two states without an editor node
        // compare equal.
        double width = -1.0, height = -1.0;
    };

    // Drops the wrapper's trailer, parses the rest and walks the direct children of the root only.
    // Children of other types are passed over.
    StoredValues readStoredValues (const std::vector<std::uint8_t>& state)
    {
        StoredValues result;
        const auto bytes = processorPart (state);
        const auto tree = StoredTree::parse (bytes.data(), bytes.size());

        if (! tree)
            return result;

        result.valid = true;

        for (const auto& child : tree->children)
        {
            if (child.type == "PARAM")
            {
                const auto id = child.getString ("id");
                const auto value = child.getNumber ("value");

                // A node lacking either attribute leaves no entry, which storedValueOf() then
                // reads as the default.
                if (id && value)
                    result.values[*id] = *value;
            }
            else if (child.type == "editor")
            {
                result.width = child.getNumber ("size-x").value_or (-1.0);
                result.height = child.getNumber ("size-y").value_or (-1.0);
            }
        }

        return result;
    }

    /** A parameter's value in a stored state. JUCE's parameter state writes a parameter's value
        into its tree only once the parameter has changed: a node without one means the default. */
    double storedValueOf (const StoredValues& stored, const ExpectedParameter& parameter)
    {
        // The default is snapped because it is compared with values that were snapped to the
        // parameter's legal steps too.
        const auto found = stored.values.find (parameter.id);
        return found != stored.values.end() ? found->second : parameter.snap (parameter.defaultValue);
    }

    // Allows a hundredth of a step for rounding: with an interval of 0.1, values up to 0.001 apart
    // count as equal. Written as a negated <= so that a NaN on either side counts as a difference;
    // a plain > would let it pass.
    bool differs (const ExpectedParameter& parameter, double actual, double wanted)
    {
        return ! (std::abs (actual - wanted) <= 0.01 * parameter.interval);
    }

    /** What differs between two states in content (parameter values, editor size); empty when
        nothing does. */
    std::string describeDifference (const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual)
    {
        // Each entry begins with a space, since the callers append the text directly to a message
        // that ends in a colon.
        std::ostringstream text;
        const auto a = readStoredValues (expected), b = readStoredValues (actual);

        if (! a.valid || ! b.valid)
            return a.valid ? " the second state does not parse" : " the first state does not parse";

        for (const auto& parameter : expectedParameters())
        {
            const auto wanted = storedValueOf (a, parameter), got = storedValueOf (b, parameter);

            if (differs (parameter, got, wanted))
                text << " " << parameter.id << " " << wanted << " -> " << got << ";";
        }

        if (a.width != b.width || a.height != b.height)
            text << " editor " << a.width << "x" << a.height << " -> " << b.width << "x" << b.height << ";";

        return text.str();
    }

    /** What differs in content, or that only the bytes do. */
    std::string describeBytes (const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual)
    {
        // The callers get here because the bytes differ, so an empty content difference still has
        // to produce a text. The two sizes then hint whether something was added or only
        // rearranged.
        const auto difference = describeDifference (expected, actual);
        return difference.empty() ? " the same values, other bytes (" + std::to_string (expected.size()) + " -> "
                                        + std::to_string (actual.size()) + ")"
                                  : difference;
    }

    /** With STRESS_DUMP_DIR set, keeps the two states of a failed comparison as files. */
    void dumpStates (const char* name, const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual)
    {
        const auto* folder = std::getenv ("STRESS_DUMP_DIR");

        if (folder == nullptr)
            return;

        for (const auto& [suffix, bytes] : { std::pair { "expected", &expected }, std::pair { "actual", &actual } })
        {
            // For example <folder>/resaved-expected.bin. A later failure under the same name
            // overwrites the files, and a file that cannot be opened is skipped, so dumping does
            // not change the outcome of the run.
            const auto path = std::string (folder) + "/" + name + "-" + suffix + ".bin";

            if (auto* file = std::fopen (path.c_str(), "wb"))
            {
                std::fwrite (bytes->data(), 1, bytes->size(), file);
                std::fclose (file);
            }
        }
    }

    /** The calling thread's CPU time: a call that takes long on the clock but not on the CPU
        waited (for a lock, or for the scheduler). */
    long long threadCpuNanoseconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (long long) now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    // Counts how often this thread gave up the CPU by itself, as when it blocks on a lock or
    // sleeps. Being preempted by the scheduler goes into a different counter, so a busy machine
    // does not raise this one. RUSAGE_THREAD is specific to Linux.
    long threadVoluntaryContextSwitches() noexcept
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    /** Keeps the largest value seen. */
    void keepMaximum (std::atomic<long long>& maximum, long long value)
    {
        auto current = maximum.load();

        // A failed exchange reloads current with the value another thread stored, so the loop
        // either tries again against that or stops because it is already as large.
        while (value > current && ! maximum.compare_exchange_weak (current, value)) {}
    }
}

//==================================================================================================
StressHost::StressHost (StressOptions o)
    : options (std::move (o)),
      watchdog (milliseconds (options.hangLimitMs)),
      uiBeat (watchdog.add ("ui")),
      audioBeat (watchdog.add ("audio")),
      stateBeat (watchdog.add ("state")),
      uiRandom (options.seed)
{
    // The block size varies fastest: configurations 0 to 4 are 44.1 kHz, and index 7 is 48 kHz
    // with blocks of 512.
    for (const auto rate : sampleRates)
        for (const auto block : blockSizes)
            configurations.push_back ({ rate, block });
}

StressHost::~StressHost() = default;

// Returns 0 when nothing failed, 1 when a check did and 2 when the host could not be set up. In
// the last case no thread has been started, so there is nothing to tear down.
int StressHost::run()
{
    if (! setUp())
        return 2;

    // Started only once the plug-in is loaded and its parameters are known, and stopped after
    // tearDown(), so a hang while the instance is destroyed or the module unloaded is still
    // noticed.
    watchdog.installCrashReport();
    watchdog.start();

    audioThread = std::thread ([this] { audioLoop(); });
    stateThread = std::thread ([this] { stateLoop(); });

    const auto started = Clock::now();
    // Divides the run evenly among the 20 configurations: 60 seconds give each round 3000 ms. The
    // checks inside a round take as long as they take, so the whole run can last longer than
    // asked.
    const auto roundLength = milliseconds ((long long) (options.seconds * 1000.0 / (double) configurations.size()));

    for (size_t i = 0; i < configurations.size() && ! hasFailed(); ++i)
        runRound (i, roundLength);

    tearDown();
    watchdog.stop();

    printSummary (std::chrono::duration<double> (Clock::now() - started).count());

    // Both workers are joined by now, so the list is read without failureMutex.
    for (const auto& failure : failures)
        std::fprintf (stderr, "stress: FAILED: %s\n", failure.c_str());

    return failures.empty() ? 0 : 1;
}

// Works from the outside in: display, module, instance, parameters, first stored state. Each step
// needs the one before it, and the first that fails prints its reason and ends the run before a
// thread exists.
bool StressHost::setUp()
{
    // The display first: the plug-in connects to DISPLAY when it is loaded.
    if (options.withEditor)
    {
        XSetErrorHandler (ignoreXError);
        display = virtualDisplay.open (options.displayName);

        if (display == nullptr)
        {
            std::fprintf (stderr, "stress: no display for the editor: %s (--no-editor runs without it)\n",
                          virtualDisplay.getProblem().c_str());
            return false;
        }

        parentWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1500, 950, 0, 0, 0);
        XMapWindow (display, parentWindow);
        // Xlib buffers requests. The round trip makes sure the server has the window before the
        // plug-in, on its own connection, is handed its ID.
        XSync (display, False);
    }

    module = std::make_unique<PluginModule> (options.modulePath);

    if (! module->isLoaded())
    {
        std::fprintf (stderr, "stress: cannot load %s: %s\n", options.modulePath.c_str(), module->getError().c_str());
        return false;
    }

    auto& factory = *module->getFactory();
    TUID componentClass {};
    bool foundComponent = false;

    // Takes the first class in the audio effect category. A factory usually lists the edit
    // controller as a class of its own, which the category comparison skips.
    for (int32 i = 0; i < factory.countClasses() && ! foundComponent; ++i)
    {
        PClassInfo info {};

        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentClass, info.cid, sizeof (TUID));
            foundComponent = true;
        }
    }

    if (! foundComponent)
    {
        std::fprintf (stderr, "stress: the factory has no audio effect class\n");
        return false;
    }

    instance = std::make_unique<PluginInstance> (factory, componentClass);

    if (! instance->isValid())
    {
        std::fprintf (stderr, "stress: the plug-in could not be instantiated\n");
        return false;
    }

    // Checks that each expected parameter exists in the controller under the ID computed from its
    // string ID. Otherwise the random changes would go to IDs the plug-in does not know, and the
    // run would test less than it reports.
    for (const auto& expected : expectedParameters())
    {
        const auto id = vst3IdFor (expected.id);
        bool known = false;

        for (int32 i = 0; i < instance->controller->getParameterCount() && ! known; ++i)
        {
            Vst::ParameterInfo info {};
            known = instance->controller->getParameterInfo (i, info) == kResultOk && info.id == id;
        }

        if (! known)
        {
            std::fprintf (stderr, "stress: the controller has no parameter %s\n", expected.id.c_str());
            return false;
        }

        // Filled here, before the threads start, and only read afterwards, which is why the UI and
        // audio threads share the list without a lock.
        parameters.push_back ({ expected, id });
    }

    frame = std::make_unique<PlugFrame>();

    // The pool must hold at least one state before the state thread runs: it draws an index
    // between 0 and size - 1, and an empty pool would make that upper end wrap around.
    storedStates.push_back (instance->saveState());
    return ! storedStates.back().empty();
}

// The order matters. The state thread goes first because it calls into the instance, the editor
// closes while audio still runs, as in a real host, and the instance is destroyed only after the
// audio thread has stopped processing. The module comes after the instance, whose code lives in
// it.
void StressHost::tearDown()
{
    uiBeat.beat ("tear-down: stopping the state thread");
    quit = true;
    {
        // Taking the lock after setting quit closes a gap: the state thread either sees quit
        // before it goes to sleep or is already waiting when the notification comes. Without the
        // lock it could test the condition, miss the wake-up and sleep on.
        const std::lock_guard<std::mutex> lock (stateMutex);
        stateMode = StateMode::idle;
    }
    stateWake.notify_all();

    // This thread sends no beats while it is blocked in join(), so it is taken off the watch for
    // that time. A restore that hangs still shows on the state thread's own beat.
    uiBeat.watched = false;
    if (stateThread.joinable())
        stateThread.join();
    uiBeat.watched = true;

    closeEditor();

    uiBeat.watched = false;
    uiBeat.beat ("tear-down: stopping the audio thread");
    if (audioThread.joinable())
        audioThread.join();
    uiBeat.watched = true;

    // Both threads have ended and will not beat again; left on the watch, they would look like
    // hangs during the rest of the tear-down.
    audioBeat.watched = false;
    stateBeat.watched = false;

    uiBeat.beat ("tear-down: destroying the instance");
    instance.reset();
    uiBeat.beat ("tear-down: unloading the module");
    module.reset();
    frame.reset();

    if (display != nullptr)
        XDestroyWindow (display, parentWindow);   // the connection closes with virtualDisplay

    uiBeat.beat ("tear-down: done");
}

//==================================================================================================
// UI thread

void StressHost::runRound (size_t configurationIndex, milliseconds length)
{
    // Two extra cycles plus the switch itself make three restarts per round. Six tenths of the
    // round then go to chaos before the first check and two tenths before the second, so each
    // check meets an instance that has just been under load.
    switchConfiguration (configurationIndex, 2);
    runChaos (length * 6 / 10);

    if (! hasFailed())
        checkSaveAndRestore();

    runChaos (length * 2 / 10);

    if (! hasFailed())
        checkBackgroundState();
}

// Lets all three threads loose on the instance until the time is up or something fails. It leaves
// automation and background restores running when it returns; a check has to call quieten() before
// it can rely on any value.
void StressHost::runChaos (milliseconds length)
{
    automate = true;
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        stateMode = StateMode::chaos;
    }
    stateWake.notify_all();

    const auto end = Clock::now() + length;
    auto nextToggle = Clock::now() + milliseconds (std::uniform_int_distribution<int> (10, 150) (uiRandom));
    std::uniform_int_distribution<size_t> anyParameter (0, parameters.size() - 1);
    std::uniform_real_distribution<double> anyValue (0.0, 1.0);

    while (Clock::now() < end && ! hasFailed())
    {
        // Without a display the editor is left alone and only parameter changes and the run loop
        // remain.
        if (display != nullptr && Clock::now() >= nextToggle)
        {
            const auto wasOpen = view != nullptr;

            if (wasOpen)
                closeEditor();
            else
                openEditor();

            // The next delay depends on what was just done: after closing, the editor reopens
            // within 5 to 80 ms; after opening, it stays for 40 to 300 ms.
            nextToggle = Clock::now() + milliseconds (wasOpen ? std::uniform_int_distribution<int> (5, 80) (uiRandom)
                                                              : std::uniform_int_distribution<int> (40, 300) (uiRandom));
        }

        // Parameter changes made on the message thread while the audio thread processes.
        const auto& parameter = parameters[anyParameter (uiRandom)];
        uiBeat.beat ("IEditController::setParamNormalized");
        instance->controller->setParamNormalized (parameter.id, anyValue (uiRandom));
        ++uiParameterChanges;

        serviceUi (milliseconds (2));
    }
}

// Stops the two other sources of parameter changes and returns once neither can still have one
// under way. Audio itself keeps running.
void StressHost::quieten()
{
    automate = false;
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        stateMode = StateMode::idle;
    }

    // A block that began before the switch may still carry automation: wait for two more.
    const auto blocksBefore = blocksProcessed.load();

    // One more block is not enough, since it may be the one already in progress; the second must
    // have begun after automation was switched off. The run loop is serviced meanwhile, so a
    // restore that needs the message thread can finish. A failure ends the wait, because the audio
    // thread then stops counting blocks.
    while (! hasFailed())
    {
        bool stateIdle;
        {
            const std::lock_guard<std::mutex> lock (stateMutex);
            stateIdle = ! stateThreadBusy;
        }

        if (stateIdle && blocksProcessed.load() >= blocksBefore + 2)
            break;

        serviceUi (milliseconds (1));
    }
}

// Asks the audio thread for a new setup and waits until it reports the configuration as running,
// has cleared the extra cycles and has finished a block since the request. Since the audio thread
// does the restarting, a setup change does not overlap with process().
void StressHost::switchConfiguration (size_t index, int extraPrepareCycles)
{
    requestedPrepareCycles = extraPrepareCycles;
    requestedConfiguration = index;

    const auto blocksBefore = blocksProcessed.load();

    while (! hasFailed() && (runningConfiguration.load() != index || requestedPrepareCycles.load() != 0
                             || blocksProcessed.load() < blocksBefore + 1))
        serviceUi (milliseconds (1));
}

void StressHost::serviceUi (milliseconds duration)
{
    uiBeat.beat (view != nullptr ? "servicing the run loop (editor open)" : "servicing the run loop");
    // The condition is never true, so only the duration ends the call.
    frame->runUntil ([] { return false; }, duration);
    uiBeat.beat ("between calls");
}

bool StressHost::openEditor()
{
    if (display == nullptr || view != nullptr)
        return view != nullptr;

    uiBeat.beat ("IEditController::createView");
    // createView() hands over a reference that belongs to the caller. owned() takes it without
    // adding another, so clearing view in closeEditor() gives it back.
    view = owned (instance->controller->createView (Vst::ViewType::kEditor));

    if (view == nullptr)
    {
        fail ("createView returned no editor");
        return false;
    }

    uiBeat.beat ("IPlugView::setFrame");
    view->setFrame (frame.get());
    // Set before attached(), so that blocks processed during that long call are counted under the
    // times with the editor.
    editorOpen = true;
    uiBeat.beat ("IPlugView::attached");

    if (view->attached (reinterpret_cast<void*> (parentWindow), kPlatformTypeX11EmbedWindowID) != kResultTrue)
        fail ("the editor refused the X11 parent window");

    ++editorOpens;
    uiBeat.beat ("between calls");
    return true;
}

void StressHost::closeEditor()
{
    if (view == nullptr)
        return;

    uiBeat.beat ("IPlugView::removed");
    // Detaches the view from its parent window first, then from the frame, and releases it last.
    // The frame itself lives until tear-down and serves every editor opened in between.
    view->removed();
    uiBeat.beat ("IPlugView::setFrame (nullptr)");
    view->setFrame (nullptr);
    uiBeat.beat ("releasing the view");
    view = nullptr;
    editorOpen = false;
    uiBeat.beat ("between calls");
}

void StressHost::resizeEditorRandomly()
{
    if (view == nullptr)
        return;

    // Braced initialisers are evaluated left to right, so the width is drawn before the height and
    // a seed gives the same sizes again. The size is part of what the states are compared on.
    ViewRect size { 0, 0, std::uniform_int_distribution<int> (800, 1400) (uiRandom),
                    std::uniform_int_distribution<int> (450, 900) (uiRandom) };
    uiBeat.beat ("IPlugView::onSize");
    view->onSize (&size);
}

void StressHost::setRandomParameters()
{
    std::uniform_real_distribution<double> anyValue (0.0, 1.0);

    for (const auto& parameter : parameters)
    {
        // Away from the middle between two legal values, where float and double may snap apart.
        double value;
        double fraction;

        // Draws again when the value lies within 0.02 of a step from a midpoint. With a range of 0
        // to 10 in steps of 0.5, a value of 0.025 gives plain 0.25, or 0.5 steps, and is rejected;
        // 0.03 gives 0.6 steps and is kept.
        do
        {
            value = anyValue (uiRandom);
            const auto plain = parameter.expected.minimum + value * (parameter.expected.maximum - parameter.expected.minimum);
            const auto steps = (plain - parameter.expected.minimum) / parameter.expected.interval;
            fraction = steps - std::floor (steps);
        } while (std::abs (fraction - 0.5) < 0.02);

        uiBeat.beat ("IEditController::setParamNormalized");
        instance->controller->setParamNormalized (parameter.id, value);
        ++uiParameterChanges;
    }
}

// Maps the controller's normalised value linearly onto the range, the same mapping
// setRandomParameters() draws with. The result is not snapped; callers do that before comparing.
double StressHost::hostVisiblePlainValue (const HostParameter& parameter)
{
    const auto& expected = parameter.expected;
    return expected.minimum + instance->controller->getParamNormalized (parameter.id) * (expected.maximum - expected.minimum);
}

// Three comparisons on one save: the stored values against what the controller showed before, the
// controller after the restore against the same values, and a second save against the first byte
// by byte. All of it needs quieten(), since a single automation point in between would change a
// value.
void StressHost::checkSaveAndRestore()
{
    quieten();

    // Known values, set as an editor or a host's generic controls set them.
    setRandomParameters();
    resizeEditorRandomly();
    serviceUi (milliseconds (10));

    std::vector<double> snappedBefore;

    for (const auto& parameter : parameters)
        snappedBefore.push_back (parameter.expected.snap (hostVisiblePlainValue (parameter)));

    uiBeat.beat ("IComponent::getState");
    const auto saved = instance->saveState();
    const auto stored = readStoredValues (saved);

    if (! stored.valid)
    {
        fail ("the saved state does not parse");
        return;
    }

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = parameters[i].expected;
        const auto value = storedValueOf (stored, expected);

        if (differs (expected, value, snappedBefore[i]))
            fail ("saved " + expected.id + " = " + std::to_string (value) + ", the parameter was "
                  + std::to_string (snappedBefore[i]) + " (snapped) before the save");
    }

    // Other values, then the restore.
    setRandomParameters();
    // The parameters were randomised again just before this, so a restore that did nothing would
    // show in the comparison below.
    uiBeat.beat ("IComponent::setState + IEditController::setComponentState");
    instance->restoreState (saved);
    serviceUi (milliseconds (10));

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto restored = parameters[i].expected.snap (hostVisiblePlainValue (parameters[i]));

        if (differs (parameters[i].expected, restored, snappedBefore[i]))
            fail ("restored " + parameters[i].expected.id + " = " + std::to_string (restored) + " (snapped), it was "
                  + std::to_string (snappedBefore[i]) + " (snapped) before the save");
    }

    uiBeat.beat ("IComponent::getState");
    const auto resaved = instance->saveState();

    if (resaved != saved)
    {
        dumpStates ("resaved", saved, resaved);
        fail ("the state saved again after its restore differs from the first save:" + describeBytes (saved, resaved));
    }

    // Counts checks that ran to the end, whether or not they found a difference.
    ++stateChecks;

    // The state thread copies entries from this pool under the same lock. Saved states from every
    // round end up here and serve as material for later background restores.
    const std::lock_guard<std::mutex> lock (stateMutex);

    if (storedStates.size() < maxStoredStates)
        storedStates.push_back (saved);
    else
        storedStates[std::uniform_int_distribution<size_t> (0, maxStoredStates - 1) (uiRandom)] = saved;
}

// Restores a stored state on the state thread while this thread creates the editor, then expects a
// save to return exactly the same bytes. The editor is closed first so that openEditor() really
// builds one; it stays open afterwards. Without a display this is a plain restore from another
// thread.
void StressHost::checkBackgroundState()
{
    quieten();
    closeEditor();

    std::vector<std::uint8_t> wanted;
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        wanted = storedStates[std::uniform_int_distribution<size_t> (0, storedStates.size() - 1) (uiRandom)];
    }

    // Other values first, so that the restore has something to change.
    setRandomParameters();
    serviceUi (milliseconds (5));

    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        // The state, the closed gate and the mode are set under one lock, so the state thread
        // cannot pick up the job with an old state or a gate still open from the round before.
        onceState = wanted;
        onceGate = false;
        stateMode = StateMode::once;
    }
    stateWake.notify_all();

    // The state thread restores while the editor is being created.
    onceGate = true;
    openEditor();

    while (! hasFailed())
    {
        {
            const std::lock_guard<std::mutex> lock (stateMutex);

            // Both conditions are needed to know the restore is over, and the state thread changes
            // them together under this lock.
            if (stateMode == StateMode::idle && ! stateThreadBusy)
                break;
        }

        serviceUi (milliseconds (1));
    }

    // Gives work that the restore or the new editor may have left for the message thread time to
    // run before the state is read.
    serviceUi (milliseconds (100));

    uiBeat.beat ("IComponent::getState");
    const auto actual = instance->saveState();

    if (actual != wanted)
    {
        dumpStates ("background", wanted, actual);
        fail ("the state set on a background thread while the editor opened is not the state saved afterwards:"
              + describeBytes (wanted, actual));
    }

    ++stateChecks;
}

//==================================================================================================
// audio thread

void StressHost::audioLoop()
{
    paceStart = Clock::now();
    size_t current = requestedConfiguration.load();
    restartProcessing (configurations[current]);
    runningConfiguration = current;

    while (! quit && ! hasFailed())
    {
        const auto wanted = requestedConfiguration.load();

        // The extra cycles run on the old configuration and the last restart on the new one.
        // runningConfiguration is published only after that restart, and clearing the cycles comes
        // last, because switchConfiguration() waits for both.
        if (requestedPrepareCycles.load() > 0 || wanted != current)
        {
            // Released and prepared again, as hosts do around every change of the setup.
            for (auto cycles = requestedPrepareCycles.load(); cycles > 0; --cycles)
                restartProcessing (configurations[current]);

            current = wanted;
            restartProcessing (configurations[current]);
            runningConfiguration = current;
            requestedPrepareCycles = 0;
        }

        processOneBlock (configurations[current]);
    }

    audioBeat.beat ("IAudioProcessor::setProcessing (false), IComponent::setActive (false)");
    instance->stopProcessing();
    audioBeat.beat ("stopped");
}

void StressHost::restartProcessing (const Configuration& configuration)
{
    audioBeat.beat ("IComponent::setActive (false)");
    instance->stopProcessing();
    audioBeat.beat ("setupProcessing, IComponent::setActive (true)");

    if (! instance->startProcessing (configuration.sampleRate, configuration.blockSize))
        fail ("the plug-in refused " + std::to_string ((int) configuration.sampleRate) + " Hz, block "
              + std::to_string (configuration.blockSize));

    ++prepares;
    audioBeat.beat ("between blocks");
}

// Fills a block with noise, adds automation, times process(), checks the output and then sleeps if
// it is early. The buffers are members, so blocks of an unchanged size reuse their memory.
void StressHost::processOneBlock (const Configuration& configuration)
{
    auto& random = audioRandom;
    auto& input = audioInput;
    auto& output = audioOutput;

    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_real_distribution<double> anyValue (0.0, 1.0);
    std::uniform_int_distribution<size_t> anyParameter (0, parameters.size() - 1);
    const auto numSamples = configuration.blockSize;

    input.resize (2);

    for (auto& channel : input)
    {
        channel.resize ((size_t) numSamples);

        for (auto& sample : channel)
            sample = noise (random);
    }

    auto changes = owned (new ParameterChanges());

    if (automate.load())
    {
        size_t moving[movingParametersPerBlock];

        // Drawn with repetition, so a block may move fewer than three different parameters.
        for (auto& m : moving)
            m = anyParameter (random);

        for (int offset = 0; offset < numSamples; ++offset)
        {
            // Puts the points on a grid over the whole stream: at position 48, offset 16 is due
            // because 64 is a multiple of 32. Offsets are visited in rising order, which keeps the
            // points of each queue sorted by time as VST3 asks.
            if ((audioPosition + (std::uint64_t) offset) % automationInterval != 0)
                continue;

            const auto& parameter = parameters[moving[std::uniform_int_distribution<int> (0, movingParametersPerBlock - 1) (random)]];
            int32 queueIndex = 0, pointIndex = 0;

            if (auto* queue = changes->addParameterData (parameter.id, queueIndex))
                queue->addPoint (offset, anyValue (random), pointIndex);

            ++automationPoints;
        }
    }

    audioBeat.beat ("IAudioProcessor::process");
    const auto editorWasOpen = editorOpen.load();
    const auto before = Clock::now();
    const auto cpuBefore = threadCpuNanoseconds();
    const auto waitsBefore = threadVoluntaryContextSwitches();
    const auto result = instance->processBlock (input, output, changes);
    const auto waits = threadVoluntaryContextSwitches() - waitsBefore;
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - before).count();
    const auto tookOnCpu = threadCpuNanoseconds() - cpuBefore;
    audioBeat.beat ("between blocks");

    // The thread gave up the CPU inside process(): it waited for a lock (or slept).
    if (waits > 0)
    {
        ++blockedProcessCalls;
        keepMaximum (longestBlockedProcessNs, took);
    }

    // The flag is read before and after the call, so a block during which the editor opened or
    // closed counts as one with the editor.
    const auto withEditor = editorWasOpen || editorOpen.load();
    keepMaximum (withEditor ? longestProcessWithEditorNs : longestProcessNs, took);
    keepMaximum (withEditor ? longestProcessCpuWithEditorNs : longestProcessCpuNs, tookOnCpu);

    if (result != kResultTrue)
        fail ("process() returned " + std::to_string (result));

    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = output[channel][(size_t) i];
            const auto kind = std::fpclassify (sample);

            // Subnormals are refused along with NaN and infinity because arithmetic on them can be
            // many times slower; an exact zero is fine. The first bad sample ends the check, so
            // one block adds a single message and does not fill the list.
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
            {
                fail (std::string (kind == FP_NAN ? "NaN" : kind == FP_INFINITE ? "infinity" : "subnormal")
                      + " in the output at " + std::to_string ((int) configuration.sampleRate) + " Hz, block "
                      + std::to_string (numSamples) + ", channel " + std::to_string (channel) + ", sample "
                      + std::to_string (i) + " of block " + std::to_string (blocksProcessed.load()));
                return;
            }
        }
    }

    audioPosition += (std::uint64_t) numSamples;
    samplesProcessed += (std::uint64_t) numSamples;
    ++blocksProcessed;

    // At most paceFactor times faster than real time, so the other threads get the machine too.
    pacedSeconds += numSamples / configuration.sampleRate / options.paceFactor;
    // pacedSeconds is when the blocks so far should be done. At 48 kHz, 512 samples last 10.67 ms;
    // with a paceFactor of 4 they add 2.67 ms. A positive result means the thread is early.
    const auto ahead = pacedSeconds - std::chrono::duration<double> (Clock::now() - paceStart).count();

    // Leads up to a millisecond are left to build up instead of sleeping for each tiny block. When
    // late by more than 50 ms, the schedule moves forward to exactly 50 ms: at -0.2 s, 0.15 s are
    // added.
    if (ahead > 0.001)
        std::this_thread::sleep_for (std::chrono::duration<double> (ahead));
    else if (ahead < -0.05)
        pacedSeconds -= ahead + 0.05; // never race to catch up after a stall
}

//==================================================================================================
// state thread

void StressHost::stateLoop()
{
    // A generator of its own, since uiRandom belongs to the UI thread and neither is locked. It
    // derives from the same seed but starts elsewhere, so the two threads do not draw the same
    // sequence.
    std::mt19937 random (options.seed * 104729u + 3u);

    while (! quit)
    {
        std::unique_lock<std::mutex> lock (stateMutex);
        // Waiting here can last as long as a whole check, so the thread is off the watch until it
        // has work.
        stateBeat.watched = false;
        stateBeat.beat ("waiting for work");
        stateWake.wait (lock, [this] { return quit || stateMode != StateMode::idle; });
        stateBeat.watched = true;

        if (quit)
            break;

        if (stateMode == StateMode::chaos)
        {
            // Copied, because the UI thread may replace the entry once the lock is released. The
            // lock is not held during the restore: the UI thread needs it to poll stateThreadBusy
            // and must keep servicing its run loop meanwhile.
            const auto state = storedStates[std::uniform_int_distribution<size_t> (0, storedStates.size() - 1) (random)];
            stateThreadBusy = true;
            lock.unlock();

            setComponentState (state);
            ++statesSetInBackground;

            lock.lock();
            stateThreadBusy = false;
            lock.unlock();

            std::this_thread::sleep_for (milliseconds (std::uniform_int_distribution<int> (2, 25) (random)));
        }
        else if (stateMode == StateMode::once)
        {
            const auto state = onceState;
            stateThreadBusy = true;
            lock.unlock();

            // Beats on every turn, so the watchdog does not mistake this wait for a hang. quit
            // ends it too, or tearDown() could not join the thread.
            while (! onceGate.load() && ! quit)
                stateBeat.beat ("waiting for the editor to open");

            // Somewhere inside the editor's creation on the UI thread.
            std::this_thread::sleep_for (std::chrono::microseconds (std::uniform_int_distribution<int> (0, 3000) (random)));
            setComponentState (state);
            ++statesSetInBackground;

            lock.lock();
            stateThreadBusy = false;
            // Going back to idle makes the job run once and, together with the cleared busy flag,
            // tells checkBackgroundState() that it is done. The chaos branch leaves the mode
            // alone, so an idle set by quieten() during a restore holds.
            stateMode = StateMode::idle;
        }
    }

    stateBeat.watched = false;
    stateBeat.beat ("stopped");
}

// Gives the state to the component only, without telling the controller, and from a thread that is
// neither the UI nor the audio thread.
void StressHost::setComponentState (const std::vector<std::uint8_t>& bytes)
{
    auto stream = owned (new MemoryStream (bytes));
    stateBeat.beat ("IComponent::setState");
    instance->component->setState (stream);
    stateBeat.beat ("between restores");
}

//==================================================================================================
void StressHost::fail (const std::string& message)
{
    const std::lock_guard<std::mutex> lock (failureMutex);

    // Keeps the first ten messages, which are nearest to the cause. Later ones are dropped, but
    // the flag is set regardless, and that is what the loops on the threads look at.
    if (failures.size() < 10)
        failures.push_back (message);

    failed = true;
}

// Runs after the threads are joined, so the figures are final. The counters read without load()
// are changed on the UI thread only; the others are shared with the workers. Times are kept in
// nanoseconds and divided by 1.0e6 for milliseconds.
void StressHost::printSummary (double elapsedSeconds) const
{
    std::printf ("stress: %.1f s, seed %u, %zu configurations (44.1-192 kHz, blocks 1-4096)%s\n",
                 elapsedSeconds, options.seed, configurations.size(),
                 display != nullptr || editorOpens > 0 ? ", editor on X" : ", no editor");
    std::printf ("stress: %llu blocks, %llu samples, %llu automation points, %llu prepares\n",
                 (unsigned long long) blocksProcessed.load(), (unsigned long long) samplesProcessed.load(),
                 (unsigned long long) automationPoints.load(), (unsigned long long) prepares.load());
    std::printf ("stress: %llu editor opens, %llu parameter changes on the UI thread, %llu states set on the state thread, %llu state checks\n",
                 (unsigned long long) editorOpens, (unsigned long long) uiParameterChanges,
                 (unsigned long long) statesSetInBackground.load(), (unsigned long long) stateChecks);
    std::printf ("stress: longest process(): %.3f ms without the editor, %.3f ms with it open or opening"
                 " (longest on the audio thread's CPU clock: %.3f ms and %.3f ms)\n",
                 (double) longestProcessNs.load() / 1.0e6, (double) longestProcessWithEditorNs.load() / 1.0e6,
                 (double) longestProcessCpuNs.load() / 1.0e6, (double) longestProcessCpuWithEditorNs.load() / 1.0e6);
    std::printf ("stress: %llu process() calls waited inside (gave up the CPU), the longest of them %.3f ms\n",
                 (unsigned long long) blockedProcessCalls.load(), (double) longestBlockedProcessNs.load() / 1.0e6);
    std::fflush (stdout);
}
