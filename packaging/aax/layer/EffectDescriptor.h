#pragma once

#include "packaging/aax/layer/ComponentDescriptor.h"

namespace aaxlayer
{

class EffectParameters;
class EffectView;

/** Creation procedures: each returns a new object owned by the host, which destroys it with
    `delete` through the object's virtual destructor. */
using ParametersCreator = EffectParameters* (*)();
using ViewCreator = EffectView* (*)();

/** Host-owned description of one effect. */
class EffectDescriptor
{
public:
    virtual Result addName (const char* name) = 0;
    virtual Result addCategory (uint32_t category) = 0;
    virtual Result addMeter (uint32_t meterID, const char* name) = 0;
    virtual Result setParametersCreator (ParametersCreator creator) = 0;
    virtual Result setViewCreator (ViewCreator creator) = 0;

    /** A new component descriptor owned by the host; pass it back through addComponent. */
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual Result addComponent (ComponentDescriptor* component) = 0;

protected:
    ~EffectDescriptor() = default;
};

} // namespace aaxlayer
