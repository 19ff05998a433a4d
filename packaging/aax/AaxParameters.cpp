/*
 * Connects an AAX host and a JUCE processor in both directions. Host calls find a parameter by
 * hashing its identifier and searching a sorted index, while the processor's callbacks reach the
 * host by parameter position, so the list must keep the processor's order with bypass last.
 * Nothing is sent to the host and no audio is rendered until initialise() has accepted a bus
 * layout and prepared the processor. Values set by the host or a chunk are muted on the calling
 * thread; after a restore the current values go out in one pass instead. Bypass is kept here,
 * outside the processor.
 */
#include "packaging/aax/AaxParameters.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "packaging/aax/AaxModuleState.h"
#include "packaging/aax/AaxParameterHash.h"
#include "packaging/aax/AaxParameterValuesChunk.h"
#include "packaging/aax/AaxProcessorFactory.h"
#include "packaging/aax/AaxStemFormats.h"

using namespace aaxlayer;

namespace
{
    // Parameter changes made on this thread by the host or by a restore are not reported back
    // to the host one by one.
    thread_local int hostNotificationsMuted = 0;

    // A counter rather than a flag lets scopes nest: when an inner one ends, the outer one still
    // mutes. Changes made on other threads meanwhile are still reported.
    struct MuteHostNotifications
    {
        MuteHostNotifications()  { ++hostNotificationsMuted; }
        ~MuteHostNotifications() { --hostNotificationsMuted; }
    };

    // Copies text into a fixed buffer, cut to whole characters, always NUL-terminated.
    bool copyText (juce::String text, char* destination, int capacity)
    {
        if (destination == nullptr || capacity <= 0)
            return false;

        // The >= leaves room for the NUL: with a capacity of 4, "abcd" is cut to "abc". Dropping
        // characters instead of bytes keeps the UTF-8 valid.
        while (text.isNotEmpty() && (int) text.getNumBytesAsUTF8() >= capacity)
            text = text.dropLastCharacters (1);

        std::memcpy (destination, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return true;
    }

    // A parameter without an ID of its own is named by its position, so the third one becomes "2".
    // Inserting another before it would shift that identifier and its hash.
    juce::String getIdentifierOf (juce::AudioProcessorParameter& parameter)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            return hosted->getParameterID();

        return juce::String (parameter.getParameterIndex());
    }
}

// juceInitialiser is declared before processor in the class, so JUCE is already running when the
// processor is constructed.
AaxParameters::AaxParameters()
    : processor (AaxProcessorFactory::createProcessor())
{
    AaxModuleState::objectCreated();

    for (auto* parameter : processor->getParameters())
    {
        auto identifier = getIdentifierOf (*parameter).toStdString();
        parameters.push_back ({ parameter, identifier, AaxParameterHash::of (identifier.c_str()) });
    }

    // Bypass goes last so that a processor parameter's index is also its place in this list, which
    // the listener callbacks rely on.
    parameters.push_back ({ nullptr, bypassIdentifier, AaxParameterHash::of (bypassIdentifier) });

    for (size_t i = 0; i < parameters.size(); ++i)
        indexByHash.emplace_back (parameters[i].hash, i);

    // Pairs compare by hash first, which gives the binary searches the order they need.
    std::sort (indexByHash.begin(), indexByHash.end());

    // Two identifiers with one hash would make one of them unreachable.
    jassert (std::adjacent_find (indexByHash.begin(), indexByHash.end(),
                                 [] (auto& a, auto& b) { return a.first == b.first; }) == indexByHash.end());

    processor->addListener (this);
}

// Listening stops first, so no callback reaches an object being torn down. The processor is
// destroyed before the live count drops, so the module still answers busy while it exists.
AaxParameters::~AaxParameters()
{
    processor->removeListener (this);

    if (preparedLength > 0)
        processor->releaseResources();

    processor.reset();
    AaxModuleState::objectDestroyed();
}

EffectParameters* AaxParameters::create()
{
    return new AaxParameters();
}

//==================================================================================================
Result AaxParameters::initialise (HostServices* hostServices)
{
    if (hostServices == nullptr)
        return invalidArgument;

    const auto input = AaxStemFormats::getChannelSet (hostServices->getInputStemFormat());
    const auto output = AaxStemFormats::getChannelSet (hostServices->getOutputStemFormat());

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);

    // A stem format outside the table arrives here as a disabled set. The host is stored only
    // after this check, so a new instance with a rejected layout stays unprepared and sends the
    // host nothing.
    if (input.isDisabled() || output.isDisabled() || ! processor->setBusesLayout (layout))
        return invalidArgument;

    host = hostServices;
    // A host rate of zero or less falls back to 44100. The rate and both channel counts must be
    // set before prepare(), which reads them.
    sampleRate = host->getSampleRate() > 0.0 ? host->getSampleRate() : 44100.0;
    numInputChannels = input.size();
    numOutputChannels = output.size();
    prepare (initialBufferLength);
    return ok;
}

// processAll() casts this pointer straight back to AaxParameters, so it must become a void* from
// exactly that type, not from a base class.
void* AaxParameters::getAlgorithmInstanceData()
{
    return this;
}

//==================================================================================================
int32_t AaxParameters::getNumParameters() const
{
    return (int32_t) parameters.size();
}

Result AaxParameters::getParameterInfo (int32_t index, ParameterInfo* info) const
{
    // The last valid index is bypass, which has no processor parameter and takes the fixed values
    // of the else branch.
    if (info == nullptr || index < 0 || index >= getNumParameters())
        return invalidArgument;

    const auto& parameter = parameters[(size_t) index];
    *info = {};
    copyText (juce::String::fromUTF8 (parameter.identifier.c_str()), info->identifier, sizeof (info->identifier));

    if (auto* p = parameter.processorParameter)
    {
        copyText (p->getName (ParameterInfo::maxNameLength), info->name, sizeof (info->name));
        copyText (p->getName (ParameterInfo::maxShortNameLength), info->shortName, sizeof (info->shortName));
        info->defaultValue = p->getDefaultValue();
        // The minimum applies to switches too: one with 2 steps reports 2048, and its kind is told
        // by the flags below. A parameter with 5000 steps keeps 5000.
        info->numSteps = std::max (minimumNumSteps, p->getNumSteps());
        info->discrete = p->isDiscrete();
        info->boolean = p->isBoolean();
        info->automatable = p->isAutomatable();
    }
    else
    {
        copyText (bypassName, info->name, sizeof (info->name));
        copyText (juce::String (bypassName).substring (0, ParameterInfo::maxShortNameLength),
                  info->shortName, sizeof (info->shortName));
        info->defaultValue = 0.0;
        info->numSteps = 2;
        info->discrete = true;
        info->boolean = true;
        info->automatable = true;
    }

    return ok;
}

// The hash leads to one entry and the string comparison settles it, because different texts can
// share a hash: "Aa" gives 31 * 65 + 97 = 2112 and "BB" gives 31 * 66 + 66 = 2112.
const AaxParameters::Parameter* AaxParameters::findParameter (const char* identifier) const
{
    if (identifier == nullptr)
        return nullptr;

    const auto hash = AaxParameterHash::of (identifier);
    // Index 0 is the smallest possible second member, so the search lands on the first pair with
    // this hash, if there is one.
    auto found = std::lower_bound (indexByHash.begin(), indexByHash.end(), std::make_pair (hash, size_t (0)));

    if (found == indexByHash.end() || found->first != hash)
        return nullptr;

    const auto& parameter = parameters[found->second];
    return parameter.identifier == identifier ? &parameter : nullptr;
}

float AaxParameters::getNormalisedValue (const Parameter& parameter) const
{
    if (auto* p = parameter.processorParameter)
        return p->getValue();

    return bypass.load();
}

void AaxParameters::setNormalisedValue (const Parameter& parameter, float value)
{
    value = juce::jlimit (0.0f, 1.0f, value);

    if (auto* p = parameter.processorParameter)
    {
        // setValueNotifyingHost() calls back into audioProcessorParameterChanged() on this thread;
        // without the mute, a value set by the host would be echoed to it.
        const MuteHostNotifications mute;
        p->setValueNotifyingHost (value);
    }
    else
    {
        // Bypass is stored as exactly 0 or 1: 0.3 becomes 0 and 0.5 becomes 1.
        bypass.store (value >= 0.5f ? 1.0f : 0.0f);
    }
}

Result AaxParameters::getParameterValue (const char* identifier, double* normalisedValue) const
{
    if (normalisedValue == nullptr)
        return invalidArgument;

    auto* parameter = findParameter (identifier);

    if (parameter == nullptr)
        return unknownParameter;

    *normalisedValue = getNormalisedValue (*parameter);
    return ok;
}

Result AaxParameters::setParameterValue (const char* identifier, double normalisedValue)
{
    auto* parameter = findParameter (identifier);

    if (parameter == nullptr)
        return unknownParameter;

    // jlimit would let a NaN through, since its comparisons with one are all false.
    if (! std::isfinite (normalisedValue))
        return invalidArgument;

    setNormalisedValue (*parameter, (float) normalisedValue);
    return ok;
}

Result AaxParameters::getValueText (const char* identifier, double normalisedValue, int32_t maxCharacters,
                                    char* text, int32_t capacity) const
{
    auto* parameter = findParameter (identifier);

    if (parameter == nullptr)
        return unknownParameter;

    if (text == nullptr || capacity <= 0 || maxCharacters < 0)
        return invalidArgument;

    const auto value = juce::jlimit (0.0f, 1.0f, (float) normalisedValue);
    juce::String result;

    if (auto* p = parameter->processorParameter)
        result = p->getText (value, maxCharacters);
    else
        result = value >= 0.5f ? "On" : "Off";

    // The cut is made here as well, so the limit holds even if the processor's text is longer than
    // asked.
    result = result.substring (0, maxCharacters);

    // maxCharacters counts characters, but capacity counts bytes including the NUL: "100.0" has
    // five bytes and needs a capacity of 6.
    if ((int) result.getNumBytesAsUTF8() >= capacity)
        return bufferTooSmall;

    copyText (result, text, capacity);
    return ok;
}

Result AaxParameters::getValueFromText (const char* identifier, const char* text, double* normalisedValue) const
{
    auto* parameter = findParameter (identifier);

    if (parameter == nullptr)
        return unknownParameter;

    if (text == nullptr || normalisedValue == nullptr)
        return invalidArgument;

    const auto typed = juce::String::fromUTF8 (text);

    // For bypass, " ON " and "1" give 1.0, while "off" has no leading number, reads as 0 and gives
    // 0.0.
    if (auto* p = parameter->processorParameter)
        *normalisedValue = juce::jlimit (0.0f, 1.0f, p->getValueForText (typed));
    else
        *normalisedValue = (typed.trim().equalsIgnoreCase ("on") || typed.getIntValue() != 0) ? 1.0 : 0.0;

    return ok;
}

//==================================================================================================
int32_t AaxParameters::getNumChunks() const
{
    return 2;
}

Result AaxParameters::getChunkID (int32_t index, uint32_t* chunkID) const
{
    if (chunkID == nullptr || index < 0 || index >= getNumChunks())
        return invalidArgument;

    // The plug-in's own state comes last, so a host that restores in list order ends with it.
    *chunkID = index == 0 ? parameterValuesChunkID : juceChunkID;
    return ok;
}

juce::MemoryBlock AaxParameters::createChunk (uint32_t chunkID)
{
    juce::MemoryBlock block;

    if (chunkID == juceChunkID)
    {
        processor->getStateInformation (block);
    }
    else
    {
        // Both callers have checked the ID, so whatever is not juceChunkID is the values chunk
        // here. Bypass is in the list and is therefore saved in this chunk.
        std::vector<AaxParameterValuesChunk::Value> values;

        for (const auto& parameter : parameters)
            values.push_back ({ parameter.hash, getNormalisedValue (parameter) });

        block = AaxParameterValuesChunk::write (values);
    }

    return block;
}

// The size is found by building the whole chunk and dropping it, and getChunk() builds it anew. If
// the state changes between the two calls, the sizes can differ, which is why getChunk() checks
// the capacity itself.
Result AaxParameters::getChunkSize (uint32_t chunkID, uint32_t* size)
{
    if (size == nullptr)
        return invalidArgument;

    if (chunkID != juceChunkID && chunkID != parameterValuesChunkID)
        return unknownChunk;

    *size = (uint32_t) createChunk (chunkID).getSize();
    return ok;
}

Result AaxParameters::getChunk (uint32_t chunkID, void* data, uint32_t capacity, uint32_t* size)
{
    if (size == nullptr)
        return invalidArgument;

    if (chunkID != juceChunkID && chunkID != parameterValuesChunkID)
        return unknownChunk;

    // The needed size is reported before the capacity check, so a host that gets bufferTooSmall
    // knows how much to provide.
    const auto block = createChunk (chunkID);
    *size = (uint32_t) block.getSize();

    if (data == nullptr || capacity < block.getSize())
        return bufferTooSmall;

    block.copyTo (data, 0, block.getSize());
    return ok;
}

Result AaxParameters::setChunk (uint32_t chunkID, const void* data, uint32_t size)
{
    if (chunkID != juceChunkID && chunkID != parameterValuesChunkID)
        return unknownChunk;

    // setStateInformation() takes its size as an int, so a larger one is refused before the cast.
    if (data == nullptr || size == 0 || size > (uint32_t) std::numeric_limits<int>::max())
        return invalidChunk;

    if (chunkID == parameterValuesChunkID)
        return restoreParameterValues (data, size);

    {
        // The processor ignores bytes that are not a state of its own.
        const MuteHostNotifications mute;
        processor->setStateInformation (data, (int) size);
    }

    // Bypass is not held by the processor, so this restore cannot have changed it and it is left
    // out.
    sendValuesToHost (false);
    return ok;
}

Result AaxParameters::restoreParameterValues (const void* data, uint32_t size)
{
    std::vector<AaxParameterValuesChunk::Value> values;

    if (! AaxParameterValuesChunk::read (data, size, values))
        return invalidChunk;

    // Hashes that match no parameter are skipped, and parameters the chunk does not name keep
    // their values.
    for (const auto& value : values)
    {
        auto found = std::lower_bound (indexByHash.begin(), indexByHash.end(), std::make_pair (value.identifierHash, size_t (0)));

        if (found != indexByHash.end() && found->first == value.identifierHash)
            setNormalisedValue (parameters[found->second], value.normalisedValue);
    }

    sendValuesToHost (true);
    return ok;
}

// Values are read back from the parameters, so the host learns what was really taken, not what the
// chunk held. The calls go directly to the host and are not subject to the mute.
void AaxParameters::sendValuesToHost (bool includingBypass)
{
    if (host == nullptr)
        return;

    for (const auto& parameter : parameters)
        if (parameter.processorParameter != nullptr || includingBypass)
            host->parameterChanged (parameter.identifier.c_str(), getNormalisedValue (parameter));
}

//==================================================================================================
void AaxParameters::notifyViewSize (int width, int height)
{
    if (host != nullptr)
        host->viewSizeChanged (width, height);
}

void AaxParameters::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // The bound leaves out the bypass entry: with 10 processor parameters the list has 11, and
    // indices 0 to 9 pass.
    if (host != nullptr && hostNotificationsMuted == 0 && juce::isPositiveAndBelow (index, (int) parameters.size() - 1))
        host->parameterChanged (parameters[(size_t) index].identifier.c_str(), newValue);
}

void AaxParameters::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (host != nullptr && juce::isPositiveAndBelow (index, (int) parameters.size() - 1))
        host->beginParameterEdit (parameters[(size_t) index].identifier.c_str());
}

void AaxParameters::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (host != nullptr && juce::isPositiveAndBelow (index, (int) parameters.size() - 1))
        host->endParameterEdit (parameters[(size_t) index].identifier.c_str());
}

//==================================================================================================
void AaxParameters::prepare (int bufferLength)
{
    // process() holds the same lock around processBlock(), so the processor is never prepared in
    // the middle of a block.
    const juce::ScopedLock lock (processor->getCallbackLock());
    processor->setRateAndBufferSizeDetails (sampleRate, bufferLength);
    processor->prepareToPlay (sampleRate, bufferLength);
    // The processor renders in place, so the buffer needs the larger of the two channel counts:
    // mono in and stereo out takes 2. Old samples are not kept.
    channels.setSize (std::max (numInputChannels, numOutputChannels), bufferLength, false, true, false);
    preparedLength = bufferLength;
}

void AaxParameters::processAll (AlgorithmContext* const contexts[], int32_t count)
{
    if (contexts == nullptr)
        return;

    for (int32_t i = 0; i < count; ++i)
        if (auto* context = contexts[i]; context != nullptr && context->instanceData != nullptr)
            static_cast<AaxParameters*> (context->instanceData)->process (*context);
}

void AaxParameters::process (const AlgorithmContext& context) noexcept
{
    const int length = context.bufferLength != nullptr ? *context.bufferLength : 0;

    // A preparedLength of 0 means that initialise() has not succeeded, so there are no channels to
    // render with.
    if (length <= 0 || preparedLength == 0 || context.inputs == nullptr || context.outputs == nullptr)
        return;

    // The prepared length only grows here: after a buffer of 2048, one of 512 uses the first part
    // of the channels without preparing again.
    if (length > preparedLength)
        prepare (length);

    // Either switch is enough: the plug-in's own bypass parameter or the flag in the host's
    // context.
    const bool bypassed = bypass.load() >= 0.5f || (context.bypass != nullptr && *context.bypass != 0);

    if (bypassed)
    {
        for (int ch = 0; ch < numOutputChannels; ++ch)
        {
            // memmove allows an output to be the same memory as its input, or to overlap it.
            if (ch < numInputChannels)
                std::memmove (context.outputs[ch], context.inputs[ch], sizeof (float) * (size_t) length);
            else
                std::fill (context.outputs[ch], context.outputs[ch] + length, 0.0f);
        }

        return;
    }

    // All inputs are copied before any output is written, so shared host buffers do no harm.
    // Channels beyond the inputs are cleared, or they would still hold the previous block.
    for (int ch = 0; ch < channels.getNumChannels(); ++ch)
    {
        if (ch < numInputChannels)
            channels.copyFrom (ch, 0, context.inputs[ch], length);
        else
            channels.clear (ch, 0, length);
    }

    // A view of the first `length` samples: refers to our channels, allocates nothing.
    juce::AudioBuffer<float> block (channels.getArrayOfWritePointers(), channels.getNumChannels(), length);

    {
        const juce::ScopedLock lock (processor->getCallbackLock());

        if (processor->isSuspended())
            block.clear();
        else
            processor->processBlock (block, midi);
    }

    // Events the processor added are dropped, so each block starts with an empty MIDI buffer.
    midi.clear();

    for (int ch = 0; ch < numOutputChannels; ++ch)
        std::memcpy (context.outputs[ch], block.getReadPointer (ch), sizeof (float) * (size_t) length);
}
