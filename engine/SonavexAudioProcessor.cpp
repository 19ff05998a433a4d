#include "engine/SonavexAudioProcessor.h"

#include "display/MagnitudePath.h"
#include "editor/SonavexAudioProcessorEditor.h"

#include "engine/BandFilterDesign.h"
#include "engine/StoredState.h"

namespace
{
    constexpr int analyserStopTimeoutMs = 1000;
}

const juce::String SonavexAudioProcessor::outputParameterID { ParameterTable::output.suffix };

//==================================================================================================
SonavexAudioProcessor::SonavexAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      // Nothing undoes, so nothing records: with an undo manager, every save or restore on a host
      // thread and every gesture on the message thread would write it, with no lock between them.
      parameters (*this, nullptr, "PARAMS", buildParameterLayout())
{
    for (int i = 0; i < (int) responseGridSize; ++i)
        frequencies.push_back (std::pow (2.0, i / 30.0) * 20.0);

    magnitudes.assign (responseGridSize, 0.0);

    bands = makeDefaultBands();

    for (auto& band : bands)
        band.magnitudes.assign (frequencies.size(), 1.0);

    // Band by band, then the output; with the parameters' own ID strings, so that
    // parameterChanged finds its route by pointer.
    routes.adoptIDsOf (parameters);
    routes.addListenerToAll (parameters, *this);
    outputGain = parameters.getRawParameterValue (outputParameterID)->load();

    parameters.state = juce::ValueTree (JucePlugin_Name);

    messageThread.start (pollIntervalMs);
}

SonavexAudioProcessor::~SonavexAudioProcessor()
{
    // The analyser threads read members of their own; stop them before anything is destroyed.
    inputAnalyser.stopThread (analyserStopTimeoutMs);
    outputAnalyser.stopThread (analyserStopTimeoutMs);
}

//==================================================================================================
std::vector<Band> SonavexAudioProcessor::makeDefaultBands() { return BandParameters::makeDefaultBands(); }

juce::AudioProcessorValueTreeState::ParameterLayout SonavexAudioProcessor::buildParameterLayout()
{
    return BandParameters::makeLayout();
}

juce::StringArray SonavexAudioProcessor::getFilterTypeNames() { return BandParameters::getFilterTypeNames(); }
juce::String SonavexAudioProcessor::getBandPrefix (size_t index) { return BandParameters::getBandPrefix (index); }

juce::String SonavexAudioProcessor::getTypeParameterID (size_t index)      { return BandParameters::getID (index, BandParameters::Field::type); }
juce::String SonavexAudioProcessor::getFrequencyParameterID (size_t index) { return BandParameters::getID (index, BandParameters::Field::frequency); }
juce::String SonavexAudioProcessor::getQualityParameterID (size_t index)   { return BandParameters::getID (index, BandParameters::Field::quality); }
juce::String SonavexAudioProcessor::getGainParameterID (size_t index)      { return BandParameters::getID (index, BandParameters::Field::gain); }
juce::String SonavexAudioProcessor::getActiveParameterID (size_t index)    { return BandParameters::getID (index, BandParameters::Field::active); }

int SonavexAudioProcessor::getBandIndexFromParameterID (const juce::String& id)
{
    // The "-" keeps "Low" from matching the identifiers of "Lowest", and "High" those of "Highest".
    for (size_t i = 0; i < numBands; ++i)
        if (id.startsWith (getBandPrefix (i) + "-"))
            return (int) i;

    return -1;
}

size_t SonavexAudioProcessor::getNumBands() const { return bands.size(); }

Band* SonavexAudioProcessor::getBand (size_t index)
{
    return index < bands.size() ? &bands[index] : nullptr;
}

juce::String SonavexAudioProcessor::getBandName (size_t index) const
{
    return index < bands.size() ? bands[index].name : TRANS ("unknown");
}

juce::Colour SonavexAudioProcessor::getBandColour (size_t index) const
{
    return index < bands.size() ? bands[index].colour : juce::Colours::silver;
}

juce::AudioProcessorValueTreeState& SonavexAudioProcessor::getParameterState() { return parameters; }

//==================================================================================================
void SonavexAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The parameters themselves refuse values that are not finite (FiniteParameter); a caller
    // other than the parameter state is refused here, before anything reaches the filters.
    if (! std::isfinite (newValue))
        return;

    if (const auto* route = routes.find (parameterID))
        applyParameter (*route, newValue);
}

void SonavexAudioProcessor::applyParameter (const BandParameters::Route& route, float newValue) noexcept
{
    if (route.field == BandParameters::Field::output)
    {
        outputGain.store (newValue);
        curves.request (CurvePublisher::overallCurve);
        return;
    }

    BandParameters::write (bands[route.band], route.field, newValue);

    if (route.field != BandParameters::Field::active)
    {
        rebuildBandFilter (route.band);
        return;
    }

    // The active flag needs no design: the audio thread reads it for the bypass of every block.
    // Before the first prepareToPlay the curves stay as they are.
    if (sampleRate.load() > 0.0)
        applyBypassStates();
}

void SonavexAudioProcessor::rebuildBandFilter (size_t index)
{
    if (index >= bands.size())
        return;

    pendingDesigns.fetch_or (1u << index, std::memory_order_release);

    // Before the first prepareToPlay nothing is designed and the curves stay as they are.
    if (sampleRate.load() > 0.0)
        curves.request (CurvePublisher::bandCurve (index) | CurvePublisher::overallCurve);
}

void SonavexAudioProcessor::setSoloedBand (int index)
{
    soloedBand = index;
    applyBypassStates();
}

bool SonavexAudioProcessor::isBandSoloed (int index) const { return index == soloedBand.load(); }

void SonavexAudioProcessor::applyBypassStates()
{
    // The audio thread sets the kernel's bypass flags from the active flags and the solo at its
    // next block; what is left here is the overall curve.
    curves.request (CurvePublisher::overallCurve);
}

void SonavexAudioProcessor::updateKernelFromSettings() noexcept
{
    const auto fs = sampleRate.load();
    const auto dirty = pendingDesigns.exchange (0, std::memory_order_acquire);

    // A value stored after the exchange marks its band again, so the next block designs it.
    if (dirty != 0 && fs > 0.0)
        for (size_t i = 0; i < bands.size(); ++i)
            if ((dirty & (1u << i)) != 0)
                if (const auto section = BandFilterDesign::designSection (bands[i].getSettings(), fs))
                    kernel.setSection ((int) i, *section);

    // A soloed band runs even when inactive; every other band is bypassed then.
    const auto solo = (size_t) soloedBand.load();

    for (size_t k = 0; k < bands.size(); ++k)
        kernel.setBypassed ((int) k, solo < bands.size() ? k != solo : ! bands[k].active.load());

    kernel.setOutputGain (outputGain.load());
}

//==================================================================================================
void SonavexAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    // Clears the state: the reset on prepare.
    kernel.prepare (juce::jmax (0, getTotalNumOutputChannels()));
    pendingDesigns.fetch_or (allBandsMask, std::memory_order_release);
    updateKernelFromSettings();

    if (newSampleRate > 0.0)
        curves.request (CurvePublisher::allBandCurves | CurvePublisher::overallCurve);

    inputAnalyser.prepare ((int) newSampleRate, (float) newSampleRate);
    outputAnalyser.prepare ((int) newSampleRate, (float) newSampleRate);
}

void SonavexAudioProcessor::releaseResources()
{
    inputAnalyser.stopThread (analyserStopTimeoutMs);
    outputAnalyser.stopThread (analyserStopTimeoutMs);
}

void SonavexAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // The kernel has state for the prepared channels: a host that never prepared us, or hands us
    // more channels than it prepared, gets the extra channels back unprocessed instead of a crash.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), kernel.getNumPreparedChannels());

    if (numChannels <= 0)
        return;

    updateKernelFromSettings();

    const auto editorIsOpen = isEditorOpen();

    if (editorIsOpen)
        inputAnalyser.pushSamples (buffer, 0, juce::jmin (getTotalNumInputChannels(), numChannels));

    if (chainNeedsReset)
    {
        kernel.reset();
        chainNeedsReset = false;
    }

    kernel.process (buffer.getArrayOfWritePointers(), numChannels, buffer.getNumSamples());

    if (editorIsOpen)
        outputAnalyser.pushSamples (buffer, 0, juce::jmin (getTotalNumOutputChannels(), numChannels));
}

//==================================================================================================
void SonavexAudioProcessor::publishCurves (juce::uint32 curveBits)
{
    const auto fs = sampleRate.load();

    for (size_t i = 0; i < bands.size(); ++i)
    {
        if ((curveBits & CurvePublisher::bandCurve (i)) == 0 || ! (fs > 0.0))
            continue;

        // The same double-precision design the audio thread runs, so the curve shows what runs.
        auto& band = bands[i];

        if (const auto section = BandFilterDesign::designSection (band.getSettings(), fs))
            BandFilterDesign::fillMagnitudes (*section, frequencies.data(), band.magnitudes.data(),
                                              frequencies.size(), fs);
    }

    recomputeOverallResponse();
}

void SonavexAudioProcessor::flushPendingUpdates()
{
    if (! messageThread.isMessageThread())
        return;

    editorSize.applyRestoredSize();
    curves.publishPending();
}

const std::vector<double>& SonavexAudioProcessor::getOverallMagnitudes() const { return magnitudes; }

void SonavexAudioProcessor::recomputeOverallResponse()
{
    const juce::ScopedLock lock (curves.getLock());
    std::fill (magnitudes.begin(), magnitudes.end(), (double) outputGain.load());

    const auto solo = (size_t) soloedBand.load();
    const auto count = (int) magnitudes.size();

    if (solo < bands.size())
    {
        juce::FloatVectorOperations::multiply (magnitudes.data(), bands[solo].magnitudes.data(), count);
    }
    else
    {
        for (const auto& band : bands)
            if (band.active)
                juce::FloatVectorOperations::multiply (magnitudes.data(), band.magnitudes.data(), count);
    }

    sendChangeMessage();
}

void SonavexAudioProcessor::buildMagnitudePath (juce::Path& path, const std::vector<double>& curve,
                                                juce::Rectangle<int> bounds, float pixelsPerDouble)
{
    MagnitudePath::append (path, curve, frequencies.size(), bounds, pixelsPerDouble);
}

void SonavexAudioProcessor::buildAnalyserPath (juce::Path& path, juce::Rectangle<int> bounds,
                                               float lowestFrequency, bool input)
{
    auto& analyser = input ? inputAnalyser : outputAnalyser;
    analyser.fillSpectrumPath (path, bounds.toFloat(), lowestFrequency);
}

bool SonavexAudioProcessor::checkAnalysersForNewData()
{
    return inputAnalyser.takeFreshSpectrum() || outputAnalyser.takeFreshSpectrum();
}

//==================================================================================================
const juce::String SonavexAudioProcessor::getName() const { return JucePlugin_Name; }
double SonavexAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SonavexAudioProcessor::acceptsMidi() const { return false; }
bool SonavexAudioProcessor::producesMidi() const { return false; }
bool SonavexAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* SonavexAudioProcessor::createEditor()
{
    return new SonavexAudioProcessorEditor (*this);
}

bool SonavexAudioProcessor::hasEditor() const { return true; }

int SonavexAudioProcessor::getNumPrograms() { return 1; }
int SonavexAudioProcessor::getCurrentProgram() { return 0; }
void SonavexAudioProcessor::setCurrentProgram (int) {}
const juce::String SonavexAudioProcessor::getProgramName (int) { return {}; }
void SonavexAudioProcessor::changeProgramName (int, const juce::String&) {}

bool SonavexAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == layouts.getMainInputChannelSet();
}

//==================================================================================================
void SonavexAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StoredState::write (parameters, editorSize.get(), destData);
}

void SonavexAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = StoredState::read (data, sizeInBytes, EditorSizeKeeper::defaultSize);

    if (! restored)
        return;

    // Under the parameter state's lock: its flush timer reads the tree on the message thread.
    parameters.replaceState (restored->tree);

    if (! restored->editorSize)
        return;

    // The restore wins once the message thread applies it, from its poll or the editor's timer
    // (from any other thread the editor is not ours to touch), or at once when the restore runs
    // on the message thread itself.
    editorSize.restore (*restored->editorSize);

    if (messageThread.isMessageThread())
        editorSize.applyRestoredSize();
}

juce::Point<int> SonavexAudioProcessor::getEditorSize() const { return editorSize.get(); }
void SonavexAudioProcessor::setEditorSize (juce::Point<int> size) { editorSize.set (size); }

void SonavexAudioProcessor::editorOpened (juce::AudioProcessorEditor& editor)
{
    // The editor lives on the message thread: a processor made before there was a message
    // manager learns the thread here, and starts its poll.
    messageThread.rememberIfMessageThread();

    if (! messageThread.isPolling())
        messageThread.start (pollIntervalMs);

    editorSize.editorOpened (editor);
}

void SonavexAudioProcessor::editorClosed (juce::AudioProcessorEditor& editor) { editorSize.editorClosed (editor); }
bool SonavexAudioProcessor::isEditorOpen() const noexcept { return editorSize.isEditorOpen(); }
