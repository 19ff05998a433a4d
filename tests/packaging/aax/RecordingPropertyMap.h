#pragma once

#include <map>

#include "packaging/aax/layer/PropertyMap.h"

// A property map that keeps what the plug-in put into it; a key set twice counts as a fault.
class RecordingPropertyMap final : public aaxlayer::PropertyMap
{
public:
    aaxlayer::Result addProperty (aaxlayer::PropertyID id, uint32_t value) override
    {
        if (! values.emplace (id, value).second)
            ++numDuplicates;

        return aaxlayer::ok;
    }

    std::map<aaxlayer::PropertyID, uint32_t> values;
    int numDuplicates = 0;
};
