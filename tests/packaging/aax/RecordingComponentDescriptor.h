/*
 * Owns the property maps it creates and pairs each process procedure with one of them. The
 * procedure keeps a pointer rather than a copy, so properties put into the map after
 * addProcessProcedure() still show in getProperties().
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingPropertyMap.h"
#include "packaging/aax/layer/ComponentDescriptor.h"

// A component descriptor that keeps its property maps, process procedures and bypass parameter.
class RecordingComponentDescriptor final : public aaxlayer::ComponentDescriptor
{
public:
    aaxlayer::PropertyMap* newPropertyMap() override
    {
        propertyMaps.push_back (std::make_unique<RecordingPropertyMap>());
        return propertyMaps.back().get();
    }

    aaxlayer::Result addProcessProcedure (aaxlayer::ProcessProcedure procedure, const aaxlayer::PropertyMap* properties) override
    {
        // Only a map from this descriptor's own newPropertyMap() is accepted; null or another
        // descriptor's map gives invalidArgument and records no procedure.
        for (auto& map : propertyMaps)
            if (map.get() == properties)
            {
                procedures.emplace_back (procedure, map.get());
                return aaxlayer::ok;
            }

        return aaxlayer::invalidArgument;
    }

    aaxlayer::Result setBypassParameter (const char* identifier) override
    {
        bypassParameter = identifier != nullptr ? identifier : "";
        return aaxlayer::ok;
    }

    /** The properties of the first process procedure; empty when there is none. */
    const std::map<aaxlayer::PropertyID, uint32_t>& getProperties() const
    {
        // Static, because the function returns a reference that must outlive the call.
        static const std::map<aaxlayer::PropertyID, uint32_t> none;
        return procedures.empty() ? none : procedures.front().second->values;
    }

    uint32_t getProperty (aaxlayer::PropertyID id) const
    {
        const auto& properties = getProperties();
        auto found = properties.find (id);
        // An absent property reads as 0, the same as one set to 0; look in getProperties() to tell
        // them apart.
        return found != properties.end() ? found->second : 0;
    }

    std::vector<std::unique_ptr<RecordingPropertyMap>> propertyMaps;
    std::vector<std::pair<aaxlayer::ProcessProcedure, const RecordingPropertyMap*>> procedures;
    std::string bypassParameter;
};
