#include "engine/SonavexAudioProcessor.h"

#include "editor/SonavexAudioProcessorEditor.h"

#include "engine/BandFilterDesign.h"
#include "engine/ParameterTable.h"
#include "engine/ParameterText.h"
#include "engine/StateStreamValidator.h"

namespace
{
    using ParameterTable::Field;

    const juce::Identifier editorNodeType { "editor" };
    const juce::Identifier editorWidthProperty { "size-x" };
    const juce::Identifier editorHeightProperty { "size-y" };

    const juce::Identifier parameterIdProperty { "id" };
    const juce::Identifier parameterValueProperty { "value" };

    constexpr int analyserStopTimeoutMs = 1000;

    // A stored value that reads as NaN would pass through the parameter's range unclamped and
    // reach the filters; without its value the parameter state restores the default instead.
    // The parameter state finds a parameter's node by its "id" alone, whatever the node's type,
    // so every node with an id is checked, not only those of type "PARAM".
    //
    // A value stored as text (what a state converted through XML carries) is read here, as the
    // leading number JUCE would read, by a reader that takes exponents of any length: JUCE's own
    // overflows an int past nine exponent digits.
    void removeUnreadableParameterValues (juce::ValueTree& state)
    {
        for (auto child : state)
        {
            if (! child.hasProperty (parameterIdProperty) || ! child.hasProperty (parameterValueProperty))
                continue;

            const auto& stored = child.getProperty (parameterValueProperty);

            if (stored.isString())
                child.setProperty (parameterValueProperty, (double) ParameterText::textToNumber (stored.toString()), nullptr);

            if (! std::isfinite ((double) child.getProperty (parameterValueProperty)))
                child.removeProperty (parameterValueProperty, nullptr);
        }
    }

    // A saved parameter node holds the value as the parameter state's own flush writes it (the
    // denormalised float, stored as a double). That flush leaves a value out while the parameter
    // is still where a freshly assigned tree found it, so without this a fresh processor's state
    // and the same state saved again after a restore would differ in bytes. The parameter state
    // reads the last node with a parameter's id, so that is the node written; a value that reads
    // as the current one is kept as it is, as the flush does.
    void writeEveryParameterValue (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters,
                                   const juce::Array<juce::AudioProcessorParameter*>& allParameters)
    {
        for (auto* parameter : allParameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            for (int i = state.getNumChildren(); --i >= 0;)
            {
                auto child = state.getChild (i);

                if (child.getProperty (parameterIdProperty).toString() != ranged->paramID)
                    continue;

                const auto value = parameters.getRawParameterValue (ranged->paramID)->load();
                const auto* stored = child.getPropertyPointer (parameterValueProperty);

                if (stored == nullptr || (float) *stored != value)
                    child.setProperty (parameterValueProperty, value, nullptr);

                break;
            }
        }
    }

    // A stored dimension as an int. A missing one is the default; so is a non-finite one, whose
    // conversion to int would be undefined; a finite one beyond int's range is clamped to it.
    int readEditorDimension (const juce::var& stored, int fallback)
    {
        if (stored.isVoid())
            return fallback;

        if (stored.isInt() || stored.isBool())
            return (int) stored;

        // Doubles, 64-bit integers and texts: through double, whose range check is exact.
        const auto value = (double) stored;

        if (! std::isfinite (value))
            return fallback;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(), value);
    }

    juce::String parameterID (size_t index, Field field)
    {
        for (const auto& parameter : ParameterTable::bandParameters)
            if (parameter.field == field)
                return ParameterTable::bandParameterID<juce::String> (SonavexAudioProcessor::getBandPrefix (index).toRawUTF8(), parameter);

        return {};
    }

    juce::NormalisableRange<float> linearRange (const ParameterTable::Range& range)
    {
        return { range.start, range.end, range.interval, 1.0f };
    }

    auto floatAttributes (const ParameterTable::Parameter& parameter)
    {
        return juce::AudioParameterFloatAttributes()
                   .withLabel (TRANS (parameter.label))
                   .withCategory (juce::AudioProcessorParameter::genericParameter);
    }

    auto gainAttributes (const ParameterTable::Parameter& parameter)
    {
        return floatAttributes (parameter)
                   .withStringFromValueFunction ([] (float value, int) { return ParameterText::gainToText (value); })
                   .withValueFromStringFunction ([] (const juce::String& text) { return ParameterText::textToGain (text); });
    }

    std::unique_ptr<juce::RangedAudioParameter> makeBandParameter (size_t index, const Band& band,
                                                                   const ParameterTable::Parameter& parameter)
    {
        const juce::ParameterID id { parameterID (index, parameter.field), 1 };
        const auto name = TRANS (parameter.name);

        switch (parameter.field)
        {
            case Field::type:
                return std::make_unique<juce::AudioParameterChoice> (id, name, SonavexAudioProcessor::getFilterTypeNames(),
                                                                     (int) band.type);

            case Field::frequency:
                return std::make_unique<juce::AudioParameterFloat> (
                    id, name, linearRange (ParameterTable::frequencyRange), band.frequency,
                    floatAttributes (parameter)
                        .withStringFromValueFunction ([] (float value, int) { return ParameterText::frequencyToText (value); })
                        .withValueFromStringFunction ([] (const juce::String& text) { return ParameterText::textToFrequency (text); }));

            case Field::quality:
                return std::make_unique<juce::AudioParameterFloat> (
                    id, name, linearRange (ParameterTable::qualityRange), band.quality,
                    floatAttributes (parameter)
                        .withStringFromValueFunction ([] (float value, int) { return ParameterText::qualityToText (value); })
                        .withValueFromStringFunction ([] (const juce::String& text) { return ParameterText::textToQuality (text); }));

            case Field::gain:
                return std::make_unique<juce::AudioParameterFloat> (id, name, linearRange (ParameterTable::gainRange()),
                                                                    band.gain, gainAttributes (parameter));

            case Field::active:
                return std::make_unique<juce::AudioParameterBool> (
                    id, name, band.active,
                    juce::AudioParameterBoolAttributes()
                        .withLabel (TRANS (parameter.label))
                        .withStringFromValueFunction ([] (bool value, int) { return ParameterText::activeToText (value); })
                        .withValueFromStringFunction ([] (const juce::String& text) { return ParameterText::textToActive (text); }));

            case Field::output:
                break;
        }

        return nullptr;
    }

    std::unique_ptr<juce::AudioProcessorParameterGroup> makeBandGroup (size_t index, const Band& band)
    {
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("band" + juce::String ((int) index), band.name, "|");

        for (const auto& parameter : ParameterTable::bandParameters)
            group->addChild (makeBandParameter (index, band, parameter));

        return group;
    }
}

const juce::String SonavexAudioProcessor::outputParameterID { ParameterTable::output.suffix };

//==================================================================================================
SonavexAudioProcessor::SonavexAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "PARAMS", buildParameterLayout())
{
    for (int i = 0; i < (int) responseGridSize; ++i)
        frequencies.push_back (std::pow (2.0, i / 30.0) * 20.0);

    magnitudes.assign (responseGridSize, 0.0);

    bands = makeDefaultBands();

    for (size_t i = 0; i < bands.size(); ++i)
    {
        bands[i].magnitudes.assign (frequencies.size(), 1.0);

        parameters.addParameterListener (getTypeParameterID (i), this);
        parameters.addParameterListener (getFrequencyParameterID (i), this);
        parameters.addParameterListener (getQualityParameterID (i), this);
        parameters.addParameterListener (getGainParameterID (i), this);
        parameters.addParameterListener (getActiveParameterID (i), this);
    }

    parameters.addParameterListener (outputParameterID, this);
    outputGain = parameters.getRawParameterValue (outputParameterID)->load();

    // The routes take the parameters' own ID strings, so parameterChanged finds them by pointer.
    for (auto& route : parameterRoutes)
        if (auto* parameter = parameters.getParameter (route.id))
            route.id = parameter->paramID;

    parameters.state = juce::ValueTree (JucePlugin_Name);

    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageThread = messageManager->getCurrentMessageThread();

    pendingUpdatePoller.start (pollIntervalMs);
}

SonavexAudioProcessor::~SonavexAudioProcessor()
{
    // The analyser threads read members of their own; stop them before anything is destroyed.
    inputAnalyser.stopThread (analyserStopTimeoutMs);
    outputAnalyser.stopThread (analyserStopTimeoutMs);
}

//==================================================================================================
std::vector<Band> SonavexAudioProcessor::makeDefaultBands()
{
    std::vector<Band> result;

    for (const auto& defaults : ParameterTable::bands)
    {
        Band band;
        band.name = TRANS (defaults.prefix);
        band.colour = juce::Colour (defaults.colour);
        band.type = defaults.type;
        band.frequency = defaults.frequency;
        band.quality = ParameterTable::defaultQuality;
        band.gain = ParameterTable::defaultGain;
        band.active = ParameterTable::defaultActive;
        result.push_back (std::move (band));
    }

    return result;
}

std::array<SonavexAudioProcessor::ParameterRoute, SonavexAudioProcessor::numRoutes> SonavexAudioProcessor::makeParameterRoutes()
{
    std::array<ParameterRoute, numRoutes> routes;
    size_t next = 0;

    for (size_t i = 0; i < numBands; ++i)
        for (const auto& parameter : ParameterTable::bandParameters)
            routes[next++] = { parameterID (i, parameter.field), i, parameter.field };

    routes[next] = { outputParameterID, 0, Field::output };
    return routes;
}

juce::AudioProcessorValueTreeState::ParameterLayout SonavexAudioProcessor::buildParameterLayout()
{
    const auto defaults = makeDefaultBands();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto output = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { outputParameterID, 1 },
        TRANS (ParameterTable::output.name),
        linearRange (ParameterTable::outputRange),
        ParameterTable::defaultOutput,
        gainAttributes (ParameterTable::output));

    layout.add (std::make_unique<juce::AudioProcessorParameterGroup> ("global", TRANS ("Globals"), "|", std::move (output)));

    for (size_t i = 0; i < defaults.size(); ++i)
        layout.add (makeBandGroup (i, defaults[i]));

    return layout;
}

juce::StringArray SonavexAudioProcessor::getFilterTypeNames()
{
    juce::StringArray names;

    for (const auto& type : FilterTypes::table)
        names.add (TRANS (type.name));

    return names;
}

juce::String SonavexAudioProcessor::getBandPrefix (size_t index)
{
    return index < numBands ? juce::String (ParameterTable::bands[index].prefix) : juce::String ("unknown");
}

juce::String SonavexAudioProcessor::getTypeParameterID (size_t index)      { return parameterID (index, Field::type); }
juce::String SonavexAudioProcessor::getFrequencyParameterID (size_t index) { return parameterID (index, Field::frequency); }
juce::String SonavexAudioProcessor::getQualityParameterID (size_t index)   { return parameterID (index, Field::quality); }
juce::String SonavexAudioProcessor::getGainParameterID (size_t index)      { return parameterID (index, Field::gain); }
juce::String SonavexAudioProcessor::getActiveParameterID (size_t index)    { return parameterID (index, Field::active); }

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

void SonavexAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The parameter state passes the parameter's own ID, whose text the routes share (they were
    // copied from the parameters): one pointer comparison each. Any other caller's string is
    // compared by its characters, which allocates nothing either.
    const auto text = parameterID.getCharPointer();

    for (const auto& route : parameterRoutes)
    {
        if (route.id.getCharPointer() == text)
        {
            applyParameter (route, newValue);
            return;
        }
    }

    for (const auto& route : parameterRoutes)
    {
        if (route.id == parameterID)
        {
            applyParameter (route, newValue);
            return;
        }
    }
}

void SonavexAudioProcessor::applyParameter (const ParameterRoute& route, float newValue) noexcept
{
    if (route.field == Field::output)
    {
        outputGain.store (newValue);
        requestCurves (overallCurveBit);
        return;
    }

    auto& band = bands[route.band];
    const auto bandBit = 1u << route.band;

    switch (route.field)
    {
        case Field::type:      band.type.store ((int) newValue); break;
        case Field::frequency: band.frequency.store (newValue); break;
        case Field::quality:   band.quality.store (newValue); break;
        case Field::gain:      band.gain.store (newValue); break;
        case Field::active:    band.active.store (newValue >= 0.5f); break;
        case Field::output:    break;
    }

    // The active flag needs no design: the audio thread reads it for the bypass of every block.
    if (route.field != Field::active)
        pendingDesigns.fetch_or (bandBit, std::memory_order_release);

    // Before the first prepareToPlay nothing is designed and the curves stay as they are.
    if (sampleRate.load() > 0.0)
        requestCurves ((route.field != Field::active ? bandBit : 0u) | overallCurveBit);
}

void SonavexAudioProcessor::requestCurves (juce::uint32 bits)
{
    pendingCurves.fetch_or (bits, std::memory_order_release);

    // A change made on the message thread (a gesture, a restore, a solo click) has its curves and
    // change message before it returns; from any other thread the message thread's poll takes over.
    if (isOnMessageThread())
        publishPendingCurves();
}

bool SonavexAudioProcessor::isOnMessageThread() const noexcept
{
    const auto id = messageThread.load();
    return id != nullptr && juce::Thread::getCurrentThreadId() == id;
}

void SonavexAudioProcessor::rememberMessageThread() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread = juce::Thread::getCurrentThreadId();
}

void SonavexAudioProcessor::flushPendingUpdates()
{
    if (! isOnMessageThread())
        return;

    applyPendingEditorSize();
    publishPendingCurves();
}

void SonavexAudioProcessor::publishPendingCurves()
{
    const juce::ScopedLock curves (curveLock);
    const auto bits = pendingCurves.exchange (0, std::memory_order_acq_rel);

    if (bits == 0)
        return;

    const auto fs = sampleRate.load();

    for (size_t i = 0; i < bands.size(); ++i)
    {
        if ((bits & (1u << i)) == 0 || ! (fs > 0.0))
            continue;

        // The same double-precision design the audio thread runs, so the curve shows what runs.
        auto& band = bands[i];

        if (const auto section = BandFilterDesign::designSection (band.getSettings(), fs))
            BandFilterDesign::fillMagnitudes (*section, frequencies.data(), band.magnitudes.data(),
                                              frequencies.size(), fs);
    }

    recomputeOverallResponse();
}

void SonavexAudioProcessor::rebuildBandFilter (size_t index)
{
    if (index >= bands.size())
        return;

    pendingDesigns.fetch_or (1u << index, std::memory_order_release);

    if (sampleRate.load() > 0.0)
        requestCurves ((1u << index) | overallCurveBit);
}

void SonavexAudioProcessor::setSoloedBand (int index)
{
    soloedBand = index;
    requestCurves (overallCurveBit);
}

bool SonavexAudioProcessor::isBandSoloed (int index) const { return index == soloedBand.load(); }

void SonavexAudioProcessor::applyBypassStates()
{
    requestCurves (overallCurveBit);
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
        requestCurves (allBandsMask | overallCurveBit);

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
const std::vector<double>& SonavexAudioProcessor::getOverallMagnitudes() const { return magnitudes; }

void SonavexAudioProcessor::recomputeOverallResponse()
{
    const juce::ScopedLock curves (curveLock);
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
    if (curve.size() < frequencies.size())
        return;

    const auto centreY = (double) (bounds.getY() + bounds.getHeight() / 2);

    // A magnitude of 0 (output gain 0, or nothing designed yet) has no logarithm: such points
    // sit on the smallest positive magnitude instead, far below the visible area but finite.
    const auto yFor = [centreY, pixelsPerDouble] (double magnitude)
    {
        const auto safeMagnitude = juce::jmax (magnitude, std::numeric_limits<double>::min());
        return (float) juce::roundToInt (centreY - std::log (safeMagnitude) * pixelsPerDouble / std::log (2.0));
    };

    path.startNewSubPath ((float) bounds.getX(), yFor (curve[0]));

    const auto xStep = bounds.getWidth() / (double) frequencies.size();

    for (size_t i = 1; i < frequencies.size(); ++i)
        path.lineTo ((float) juce::roundToInt ((double) i * xStep + bounds.getX()), yFor (curve[i]));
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
juce::Point<int> SonavexAudioProcessor::getEditorSize() const
{
    // A restored size not yet given to the editor is the one that counts: the editor may have
    // stored the size it was built with after the restore.
    if (editorResizePending.load (std::memory_order_acquire))
        return restoredEditorSize.load();

    return editorSize.load();
}

void SonavexAudioProcessor::setEditorSize (juce::Point<int> size) { editorSize = size; }

void SonavexAudioProcessor::editorOpened (juce::AudioProcessorEditor& editor)
{
    // The editor lives on the message thread: a processor made before there was a message
    // manager learns the thread here, and starts its poll.
    rememberMessageThread();

    if (! pendingUpdatePoller.isPolling())
        pendingUpdatePoller.start (pollIntervalMs);

    openEditorList.addIfNotAlreadyThere (&editor);
    ++openEditors;
}

void SonavexAudioProcessor::editorClosed (juce::AudioProcessorEditor& editor)
{
    openEditorList.removeAllInstancesOf (&editor);
    --openEditors;
}
bool SonavexAudioProcessor::isEditorOpen() const noexcept { return openEditors.load() > 0; }

void SonavexAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes pending parameter values into the tree and copies it under the parameter
    // state's lock, so a save on any thread neither races with the parameter state's own flush
    // timer nor misses a change made just before. The editor size goes into the copy.
    auto state = parameters.copyState();
    writeEveryParameterValue (state, parameters, getParameters());
    auto editorNode = state.getChildWithName (editorNodeType);

    if (! editorNode.isValid())
    {
        editorNode = juce::ValueTree (editorNodeType);
        state.appendChild (editorNode, nullptr);
    }

    const auto size = getEditorSize();
    editorNode.setProperty (editorWidthProperty, size.x, nullptr);
    editorNode.setProperty (editorHeightProperty, size.y, nullptr);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void SonavexAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || ! StateStreamValidator::isWellFormedTree (data, (size_t) sizeInBytes))
        return;

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid())
        return;

    removeUnreadableParameterValues (tree);

    // Read before the swap: afterwards the tree is the parameter state's, which its flush timer
    // writes on the message thread.
    const auto editorNode = tree.getChildWithName (editorNodeType);
    const auto hasEditorSize = editorNode.isValid();
    const juce::Point<int> restoredSize { readEditorDimension (editorNode.getProperty (editorWidthProperty), defaultEditorSize.x),
                                          readEditorDimension (editorNode.getProperty (editorHeightProperty), defaultEditorSize.y) };

    // Under the parameter state's lock: its flush timer reads the tree on the message thread.
    parameters.replaceState (tree);

    if (! hasEditorSize)
        return;

    // Kept apart from the stored size, which an editor being built on the message thread may
    // still overwrite with the size it was built with: the restore wins once the message thread
    // applies it, from its poll or the editor's timer (from any other thread the editor is not
    // ours to touch), or at once when the restore runs on the message thread itself.
    restoredEditorSize = restoredSize;
    editorSize = restoredSize;
    editorResizePending.store (true, std::memory_order_release);

    if (isOnMessageThread())
        applyPendingEditorSize();
}

void SonavexAudioProcessor::applyPendingEditorSize()
{
    if (! editorResizePending.load (std::memory_order_acquire))
        return;

    // The stored size becomes the restored one before the flag goes, so a save on another thread
    // never sees the size the editor was built with; after it, the latest restore is the one taken
    // (one that comes later still sets the flag again).
    editorSize = restoredEditorSize.load();
    editorResizePending.store (false, std::memory_order_release);
    const auto restored = restoredEditorSize.load();
    editorSize = restored;
    resizeOpenEditor (restored);
}

void SonavexAudioProcessor::resizeOpenEditor (juce::Point<int> size)
{
    // Our own record of the open editor, not the framework's getActiveEditor(): that takes the
    // active-editor lock, which the message thread holds while it builds an editor whose
    // attachments take the parameters' listener locks - the reverse of the order in a parameter
    // callback.
    if (openEditorList.isEmpty())
        return;

    auto* editor = openEditorList.getLast();

    // A restored size may come from a foreign or hostile project: the open editor takes it within
    // its own limits, and that clamped size is the one kept (also when it equals the current size,
    // where setSize does not reach the editor's resized).
    if (auto* limits = editor->getConstrainer())
        size = { juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), size.x),
                 juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), size.y) };

    editorSize = size;
    editor->setSize (size.x, size.y);
}
