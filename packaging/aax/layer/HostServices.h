#pragma once

#include <cstdint>

namespace aaxlayer
{

/** The host's side of one plug-in instance, handed to EffectParameters::initialise. The host
    keeps it alive until the parameters object is destroyed. */
class HostServices
{
public:
    virtual double getSampleRate() const = 0;
    virtual uint32_t getInputStemFormat() const = 0;
    virtual uint32_t getOutputStemFormat() const = 0;

    /** The plug-in changed a parameter itself (its editor, a restore): the host updates its
        controls and automation. May be called from any thread. */
    virtual void parameterChanged (const char* identifier, double normalisedValue) = 0;
    virtual void beginParameterEdit (const char* identifier) = 0;
    virtual void endParameterEdit (const char* identifier) = 0;

    /** The open view changed its size. */
    virtual void viewSizeChanged (int32_t width, int32_t height) = 0;

protected:
    ~HostServices() = default;
};

} // namespace aaxlayer
