#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

#include "display/Analyser.h"
#include "engine/Band.h"
#include "engine/FilterType.h"

// The audio engine: six filter bands and an output gain, the band and overall response curves
// for the editor, two spectrum analysers, and everything the host sees of the plug-in.
//
// Threads: processBlock runs on the host's audio thread under the callback lock. A parameter
// change runs parameterChanged on the thread that made it; the new coefficients are copied into
// the running chain under the callback lock, which is the only lock the engine takes.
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

    // juce::AudioProcessorValueTreeState::Listener: the only writer of the Band records.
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
    void rebuildBandFilter (size_t index);
    void setSoloedBand (int index);
    bool isBandSoloed (int index) const;
    void applyBypassStates();

    //==============================================================================================
    // Response-curve data (message thread)
    const std::vector<double>& getOverallMagnitudes() const;
    void recomputeOverallResponse();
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

    static constexpr size_t numBands = 6;
    static constexpr size_t responseGridSize = 300;

private:
    using BandFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                      juce::dsp::IIR::Coefficients<float>>;
    using FilterChain = juce::dsp::ProcessorChain<BandFilter, BandFilter, BandFilter,
                                                  BandFilter, BandFilter, BandFilter,
                                                  juce::dsp::Gain<float>>;
    static constexpr int outputGainIndex = 6;

    static std::vector<Band> makeDefaultBands();
    void installCoefficients (size_t index, const juce::dsp::IIR::Coefficients<float>& designed);
    void setFilterBypassed (size_t index, bool bypassed);
    juce::dsp::IIR::Coefficients<float>* getChainCoefficients (size_t index);
    void resizeOpenEditor();

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;

    std::vector<Band> bands;
    std::vector<double> frequencies;
    std::vector<double> magnitudes;

    bool chainNeedsReset = true;
    FilterChain filterChain;
    double sampleRate = 0.0;
    int soloedBand = -1;
    int preparedChannels = 0; // channels the chain has filters for, set by prepareToPlay

    Analyser<float> inputAnalyser;
    Analyser<float> outputAnalyser;

    juce::Point<int> editorSize { 900, 500 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonavexAudioProcessor)
};
