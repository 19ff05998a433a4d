#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordingEffectDescriptor.h"
#include "TestHostServices.h"
#include "packaging/aax/layer/EffectParameters.h"
#include "packaging/aax/layer/EffectView.h"

// One plug-in instance as the host runs it: the parameters object made by the effect's creation
// procedure and initialised for one symmetric component, the host's record of parameter values
// (which feeds the bypass port), and processing through the component's process procedure.
class HostInstance
{
public:
    HostInstance (const RecordingEffectDescriptor& effect, uint32_t stemFormat, double sampleRate = 48000.0);
    ~HostInstance();

    bool isValid() const noexcept { return parameters != nullptr && initialised == aaxlayer::ok; }
    aaxlayer::EffectParameters& getParameters() { return *parameters; }
    TestHostServices& getHost() { return host; }
    int getNumChannels() const noexcept { return numChannels; }

    /** A change made by the host: recorded on its side, then handed to the plug-in. */
    aaxlayer::Result setParameter (const std::string& identifier, double normalisedValue);

    std::vector<std::string> getIdentifiers() const;

    /** Every parameter's normalised value as the plug-in answers it. */
    std::map<std::string, double> getValues() const;

    /** Renders one buffer: one vector per channel, all of the same length. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input);

    /** The instance's view object from the view creator, initialised with this instance. */
    std::unique_ptr<aaxlayer::EffectView> createView (const RecordingEffectDescriptor& effect);

private:
    const RecordingComponentDescriptor* component = nullptr;
    TestHostServices host;
    std::unique_ptr<aaxlayer::EffectParameters> parameters;
    aaxlayer::Result initialised = aaxlayer::notAvailable;
    int numChannels = 0;
};
