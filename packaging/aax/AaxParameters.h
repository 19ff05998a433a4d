#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "packaging/aax/layer/AlgorithmContext.h"
#include "packaging/aax/layer/EffectParameters.h"
#include "packaging/aax/layer/FourCharCode.h"

// The parameters object of one AAX plug-in instance. It owns the instance's processor and
// shows the host its parameters (the processor's, in its order, then "Master Bypass"), its
// state as two chunks, and the data the process procedure renders with.
//
// Threads: the host calls the parameter and chunk operations on its main thread or any other
// non-audio thread; process() runs on the host's audio thread and allocates nothing unless the
// host's buffer grows beyond every length before, when the processor is prepared again.
class AaxParameters final : public aaxlayer::EffectParameters,
                            private juce::AudioProcessorListener
{
public:
    AaxParameters();
    ~AaxParameters() override;

    /** The effect's ParametersCreator. */
    static aaxlayer::EffectParameters* create();

    /** The components' process procedure. */
    static void processAll (aaxlayer::AlgorithmContext* const contexts[], int32_t count);

    //==============================================================================================
    aaxlayer::Result initialise (aaxlayer::HostServices* hostServices) override;
    void* getAlgorithmInstanceData() override;

    int32_t getNumParameters() const override;
    aaxlayer::Result getParameterInfo (int32_t index, aaxlayer::ParameterInfo* info) const override;
    aaxlayer::Result getParameterValue (const char* identifier, double* normalisedValue) const override;
    aaxlayer::Result setParameterValue (const char* identifier, double normalisedValue) override;
    aaxlayer::Result getValueText (const char* identifier, double normalisedValue, int32_t maxCharacters,
                                   char* text, int32_t capacity) const override;
    aaxlayer::Result getValueFromText (const char* identifier, const char* text, double* normalisedValue) const override;

    int32_t getNumChunks() const override;
    aaxlayer::Result getChunkID (int32_t index, uint32_t* chunkID) const override;
    aaxlayer::Result getChunkSize (uint32_t chunkID, uint32_t* size) override;
    aaxlayer::Result getChunk (uint32_t chunkID, void* data, uint32_t capacity, uint32_t* size) override;
    aaxlayer::Result setChunk (uint32_t chunkID, const void* data, uint32_t size) override;

    //==============================================================================================
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** Tells the host that the open view changed its size. */
    void notifyViewSize (int width, int height);

    /** Renders one buffer of this instance (audio thread). */
    void process (const aaxlayer::AlgorithmContext& context) noexcept;

    static constexpr uint32_t parameterValuesChunkID = aaxlayer::fourCharCode ("pval");
    static constexpr uint32_t juceChunkID = aaxlayer::fourCharCode ("juce");
    static constexpr const char* bypassIdentifier = "MasterBypassID";
    static constexpr const char* bypassName = "Master Bypass";
    static constexpr int minimumNumSteps = 2048;

    /** The processor is first prepared for this many samples, a usual host maximum. */
    static constexpr int initialBufferLength = 1024;

private:
    struct Parameter
    {
        juce::AudioProcessorParameter* processorParameter;   // null for Master Bypass
        std::string identifier;
        uint32_t hash;
    };

    const Parameter* findParameter (const char* identifier) const;
    float getNormalisedValue (const Parameter& parameter) const;
    void setNormalisedValue (const Parameter& parameter, float value);
    juce::MemoryBlock createChunk (uint32_t chunkID);
    aaxlayer::Result restoreParameterValues (const void* data, uint32_t size);
    void sendValuesToHost (bool includingBypass);
    void prepare (int bufferLength);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<Parameter> parameters;                       // the processor's order, then bypass
    std::vector<std::pair<uint32_t, size_t>> indexByHash;    // sorted by hash
    aaxlayer::HostServices* host = nullptr;
    std::atomic<float> bypass { 0.0f };

    double sampleRate = 44100.0;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    int preparedLength = 0;
    juce::AudioBuffer<float> channels;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AaxParameters)
};
