#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <vector>

#include "display/Analyser.h"
#include "engine/Band.h"
#include "engine/BandParameters.h"
#include "engine/CascadeKernel.h"
#include "engine/CurvePublisher.h"
#include "engine/EditorSizeKeeper.h"
#include "engine/FilterType.h"
#include "engine/MessageThreadPoller.h"
#include "engine/ParameterTable.h"

// The plug-in as the host sees it: its lifecycle, the audio path, the answers to the host, and
// the composition of the parts that do the rest: the parameters' layout and routing
// (BandParameters), the stored state (StoredState), the publication of the response curves to
// the message thread (CurvePublisher) and the keeping of the open editors and their size
// (EditorSizeKeeper). The filters run in a CascadeKernel, designed by BandFilterDesign.
//
// Threads: processBlock runs on the host's audio thread and takes no lock. A parameter change
// runs parameterChanged on the thread that made it (automation arrives on the audio thread): it
// stores the value in the band's atomics and marks the band for the audio thread, which designs
// it into the kernel at the start of the next block. The curves and the change message belong to
// the message thread: a change made there recomputes them before it returns; a change made on any
// other thread leaves a flag that the message thread's poll (or the editor's timer) picks up.
// docs/threading.md has the whole picture.
class SonavexAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::ChangeBroadcaster
{
public:
    SonavexAudioProcessor();
    ~SonavexAudioProcessor() override;

    //==============================================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // juce::AudioProcessorValueTreeState::Listener: the only writer of the Band records. Real-time
    // safe on any thread other than the message thread: no allocation, no lock.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================================
    // Band and parameter model
    size_t getNumBands() const;
    Band* getBand (size_t index);
    juce::String getBandName (size_t index) const;
    juce::Colour getBandColour (size_t index) const;
    juce::AudioProcessorValueTreeState& getParameterState();

    static juce::StringArray getFilterTypeNames();
    static juce::String getBandPrefix (size_t index);
    static juce::String getTypeParameterID (size_t index);
    static juce::String getFrequencyParameterID (size_t index);
    static juce::String getQualityParameterID (size_t index);
    static juce::String getGainParameterID (size_t index);
    static juce::String getActiveParameterID (size_t index);
    static int getBandIndexFromParameterID (const juce::String& id);
    static const juce::String outputParameterID;

    static juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

    //==============================================================================================
    // Filter design and signal path
    /** Has the band designed anew for the audio path and its curve recomputed. */
    void rebuildBandFilter (size_t index);
    void setSoloedBand (int index);
    bool isBandSoloed (int index) const;
    /** Has the overall curve follow the active flags, the solo and the output gain. */
    void applyBypassStates();

    //==============================================================================================
    // Response-curve data (message thread)
    /** Held while the curves are written; hold it to read them. On Linux, JUCE's VST3 wrapper moves
        the message thread between a thread of its own and the host's UI thread, so two threads
        can each be the message thread at once. Never taken on the audio thread. */
    const juce::CriticalSection& getCurveLock() const noexcept { return curves.getLock(); }
    const std::vector<double>& getOverallMagnitudes() const;
    void recomputeOverallResponse();
    /** On the message thread: recomputes the curves that changes from other threads left pending
        and sends the change message, and gives an open editor a size restored on another thread.
        Does nothing on any other thread. The processor polls it; the editor's timer calls it too. */
    void flushPendingUpdates();
    void buildMagnitudePath (juce::Path& path, const std::vector<double>& curve,
                             juce::Rectangle<int> bounds, float pixelsPerDouble);
    void buildAnalyserPath (juce::Path& path, juce::Rectangle<int> bounds, float lowestFrequency, bool input);
    bool checkAnalysersForNewData();

    /** The response grid: 300 frequencies 20 * 2^(i/30) Hz. */
    const std::vector<double>& getResponseFrequencies() const noexcept { return frequencies; }

    //==============================================================================================
    // Editor size, stored with the state
    juce::Point<int> getEditorSize() const;
    void setEditorSize (juce::Point<int> size);

    /** The editor reports its life here (constructor and destructor, on the message thread).
        processBlock feeds the analysers while one is open, and a restored size reaches it,
        without asking the framework for its active editor: the framework holds that lock while
        the message thread builds the editor, whose attachments then take the parameters'
        listener locks. */
    void editorOpened (juce::AudioProcessorEditor& editor);
    void editorClosed (juce::AudioProcessorEditor& editor);
    bool isEditorOpen() const noexcept;

    static constexpr size_t numBands = ParameterTable::numBands;
    static constexpr size_t responseGridSize = 300;

private:
    static std::vector<Band> makeDefaultBands();
    void applyParameter (const BandParameters::Route& route, float newValue) noexcept;
    void publishCurves (juce::uint32 curveBits);
    void updateKernelFromSettings() noexcept;

    static constexpr juce::uint32 allBandsMask = (1u << numBands) - 1u;
    static constexpr int pollIntervalMs = 30;

    juce::UndoManager undoManager; // given to nothing: the parameter state records no undo (see the constructor)
    juce::AudioProcessorValueTreeState parameters;

    std::vector<Band> bands;
    std::vector<double> frequencies;
    std::vector<double> magnitudes;

    bool chainNeedsReset = true;       // audio thread and prepareToPlay (the host keeps them apart)
    CascadeKernel kernel;              // the same
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> soloedBand { -1 };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<juce::uint32> pendingDesigns { 0 }; // bands the audio thread designs at its next block

    Analyser<float> inputAnalyser;
    Analyser<float> outputAnalyser;

    EditorSizeKeeper editorSize;

    BandParameters routes;
    CurvePublisher curves { messageThread, [this] (juce::uint32 curveBits) { publishCurves (curveBits); } };
    // Last, so that it stops polling before anything its callback reaches goes.
    MessageThreadPoller messageThread { [this] { flushPendingUpdates(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonavexAudioProcessor)
};
