#pragma once

#include "packaging/aax/layer/AlgorithmContext.h"
#include "packaging/aax/layer/PropertyMap.h"

namespace aaxlayer
{

/** Host-owned description of one component (one channel layout) of an effect. */
class ComponentDescriptor
{
public:
    /** A new, empty property map owned by this descriptor. */
    virtual PropertyMap* newPropertyMap() = 0;

    /** Registers the process procedure with the properties that describe it. */
    virtual Result addProcessProcedure (ProcessProcedure procedure, const PropertyMap* properties) = 0;

    /** Names the parameter whose value the host feeds into AlgorithmContext::bypass. */
    virtual Result setBypassParameter (const char* identifier) = 0;

protected:
    ~ComponentDescriptor() = default;
};

} // namespace aaxlayer
