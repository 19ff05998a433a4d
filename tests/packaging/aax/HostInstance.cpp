/*
 * Plays the host's part for one plug-in instance, from creation through parameter changes and
 * rendering to its view. Construction finds the component and initialises the parameters object
 * with the test host; the other calls rely on that having succeeded, which isValid tells.
 * Parameter changes accepted by the plug-in go into the host's record, and rendering reads the
 * bypass state from there rather than from the plug-in.
 */
#include "HostInstance.h"

#include "packaging/aax/layer/StemFormat.h"

using namespace aaxlayer;

HostInstance::HostInstance (const RecordingEffectDescriptor& effect, uint32_t stemFormat, double sampleRate)
    : component (effect.findComponent (stemFormat, stemFormat)),
      host (sampleRate, stemFormat, stemFormat),
      numChannels (getStemChannelCount (stemFormat))
{
    // Returning here leaves parameters null and initialised at notAvailable, so isValid answers
    // false.
    if (component == nullptr || effect.parametersCreator == nullptr)
        return;

    parameters.reset (effect.parametersCreator());

    if (parameters != nullptr)
        initialised = parameters->initialise (&host);
}

HostInstance::~HostInstance() = default;

Result HostInstance::setParameter (const std::string& identifier, double normalisedValue)
{
    // The plug-in is asked first, so a value it rejects never reaches the host's record. The lock
    // covers the map write alone, not the call into the plug-in.
    const auto result = parameters->setParameterValue (identifier.c_str(), normalisedValue);

    if (result == ok)
    {
        const std::lock_guard<std::mutex> lock (host.mutex);
        host.reported[identifier] = normalisedValue;
    }

    return result;
}

std::vector<std::string> HostInstance::getIdentifiers() const
{
    std::vector<std::string> identifiers;

    for (int32_t i = 0; i < parameters->getNumParameters(); ++i)
    {
        ParameterInfo info;

        if (parameters->getParameterInfo (i, &info) == ok)
            identifiers.emplace_back (info.identifier);
    }

    return identifiers;
}

std::map<std::string, double> HostInstance::getValues() const
{
    std::map<std::string, double> values;

    // Indexing creates the entry at 0.0, and the plug-in writes its answer into it through the
    // pointer.
    for (const auto& identifier : getIdentifiers())
        parameters->getParameterValue (identifier.c_str(), &values[identifier]);

    return values;
}

std::vector<std::vector<float>> HostInstance::process (const std::vector<std::vector<float>>& input)
{
    // The first channel sets the length for all of them; without any channels it is 0.
    const auto length = input.empty() ? 0 : (int32_t) input.front().size();
    std::vector<std::vector<float>> output (input.size(), std::vector<float> ((size_t) length, 0.0f));

    std::vector<const float*> inputs;
    std::vector<float*> outputs;

    for (size_t ch = 0; ch < input.size(); ++ch)
    {
        inputs.push_back (input[ch].data());
        outputs.push_back (output[ch].data());
    }

    int32_t bypassPort = 0;
    {
        const std::lock_guard<std::mutex> lock (host.mutex);
        auto found = host.reported.find (component->bypassParameter);
        // The port is a switch made from a normalised value: 0.5 gives 1, 0.49 gives 0, and a
        // parameter with no recorded value counts as not bypassed.
        bypassPort = found != host.reported.end() && found->second >= 0.5 ? 1 : 0;
    }

    AlgorithmContext context;
    context.inputs = inputs.data();
    context.outputs = outputs.data();
    context.bufferLength = &length;
    context.bypass = &bypassPort;
    context.instanceData = parameters->getAlgorithmInstanceData();

    // The procedure takes an array of contexts, one per instance; this host passes a single one.
    AlgorithmContext* const contexts[] { &context };

    for (const auto& procedure : component->procedures)
        procedure.first (contexts, 1);

    return output;
}

std::unique_ptr<EffectView> HostInstance::createView (const RecordingEffectDescriptor& effect)
{
    if (effect.viewCreator == nullptr)
        return {};

    std::unique_ptr<EffectView> view (effect.viewCreator());

    // A view that fails to initialise is destroyed here, so callers get either a usable view or
    // null.
    if (view != nullptr && view->initialise (parameters.get()) != ok)
        view.reset();

    return view;
}
