#pragma once

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "StressOptions.h"
#include "VirtualDisplay.h"
#include "Watchdog.h"
#include "common/ExpectedParameters.h"
#include "PlugFrame.h"
#include "PluginInstance.h"
#include "PluginModule.h"

// A hostile VST3 host for the built plug-in, on the VST3 interfaces alone. Three threads drive one
// instance at once, as busy hosts do:
// - the audio thread processes white noise (within +-1) with sample-accurate automation of random
//   parameters every 32 samples (several points per block, at their offsets), and re-prepares the
//   plug-in (setActive off/on) for every sample rate and block size;
// - the UI thread (main; the plug-in's message thread while its editor is open) opens and closes
//   the editor and sets parameters through the controller;
// - a state thread restores stored states through IComponent::setState, as hosts that load
//   off the UI thread do, also while the editor opens.
// Between those rounds the threads are quietened to check the state contract. Every problem is
// reported as a failure; a hang ends the run through the watchdog.
class StressHost
{
public:
    explicit StressHost (StressOptions options);
    ~StressHost();

    /** 0: passed; 1: a check failed; 2: the plug-in could not be set up. Hangs never return. */
    int run();

private:
    struct Configuration
    {
        double sampleRate;
        int blockSize;
    };

    struct HostParameter
    {
        ExpectedParameter expected;
        Steinberg::Vst::ParamID id;
    };

    enum class StateMode { idle, chaos, once };

    bool setUp();
    void tearDown();

    // UI thread
    void runRound (size_t configurationIndex, std::chrono::milliseconds length);
    void runChaos (std::chrono::milliseconds length);
    void checkSaveAndRestore();
    void checkBackgroundState();
    void switchConfiguration (size_t index, int extraPrepareCycles);
    void quieten();
    void serviceUi (std::chrono::milliseconds duration);
    bool openEditor();
    void closeEditor();
    void resizeEditorRandomly();
    void setRandomParameters();
    double hostVisiblePlainValue (const HostParameter& parameter);

    // audio thread
    void audioLoop();
    void processOneBlock (const Configuration& configuration);
    void restartProcessing (const Configuration& configuration);

    // state thread
    void stateLoop();
    void setComponentState (const std::vector<std::uint8_t>& bytes);

    void fail (const std::string& message);
    bool hasFailed() const noexcept { return failed.load(); }
    void printSummary (double elapsedSeconds) const;

    const StressOptions options;
    std::vector<Configuration> configurations;
    std::vector<HostParameter> parameters;

    std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> instance;

    VirtualDisplay virtualDisplay;
    ::Display* display = nullptr;
    ::Window parentWindow = 0;
    std::unique_ptr<PlugFrame> frame;
    Steinberg::IPtr<Steinberg::IPlugView> view;

    Watchdog watchdog;
    Watchdog::Heartbeat& uiBeat;
    Watchdog::Heartbeat& audioBeat;
    Watchdog::Heartbeat& stateBeat;

    std::mt19937 uiRandom;
    std::thread audioThread, stateThread;
    std::atomic<bool> quit { false };

    // audio thread only
    std::mt19937 audioRandom { options.seed * 7919u + 17u };
    AudioChannels audioInput, audioOutput;
    std::uint64_t audioPosition = 0;            // samples processed, for the automation grid
    std::chrono::steady_clock::time_point paceStart;
    double pacedSeconds = 0.0;

    // UI -> audio
    std::atomic<bool> automate { false };
    std::atomic<size_t> requestedConfiguration { 0 };
    std::atomic<int> requestedPrepareCycles { 0 };
    std::atomic<size_t> runningConfiguration { 0 };
    std::atomic<std::uint64_t> blocksProcessed { 0 };

    // UI -> state thread
    std::mutex stateMutex;
    std::condition_variable stateWake;
    StateMode stateMode = StateMode::idle;
    bool stateThreadBusy = false;
    std::vector<std::vector<std::uint8_t>> storedStates;    // guarded by stateMutex
    std::vector<std::uint8_t> onceState;
    std::atomic<bool> onceGate { false };

    std::mutex failureMutex;
    std::vector<std::string> failures;
    std::atomic<bool> failed { false };

    // figures
    std::atomic<std::uint64_t> automationPoints { 0 }, samplesProcessed { 0 }, prepares { 0 };
    std::atomic<std::uint64_t> statesSetInBackground { 0 };
    std::atomic<long long> longestProcessNs { 0 }, longestProcessWithEditorNs { 0 };
    std::atomic<long long> longestProcessCpuNs { 0 }, longestProcessCpuWithEditorNs { 0 };
    std::atomic<std::uint64_t> blockedProcessCalls { 0 };
    std::atomic<long long> longestBlockedProcessNs { 0 };
    std::atomic<bool> editorOpen { false };
    std::uint64_t editorOpens = 0, uiParameterChanges = 0, stateChecks = 0;
};
