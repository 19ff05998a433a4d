#pragma once

#include "packaging/aax/layer/PropertyID.h"
#include "packaging/aax/layer/Result.h"

namespace aaxlayer
{

/** Host-owned key/value set describing one component; obtained from
    ComponentDescriptor::newPropertyMap. */
class PropertyMap
{
public:
    virtual Result addProperty (PropertyID id, uint32_t value) = 0;

protected:
    ~PropertyMap() = default;
};

} // namespace aaxlayer
