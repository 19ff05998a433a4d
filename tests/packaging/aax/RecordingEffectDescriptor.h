/*
 * Records an effect's names, categories, meters and creators, and owns the component descriptors
 * it makes. A component comes from newComponentDescriptor(), and only after addComponent() accepts
 * it does findComponent() see it. That search reads the stem formats back from the properties of
 * each component's first process procedure.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RecordingComponentDescriptor.h"
#include "packaging/aax/layer/EffectDescriptor.h"

// An effect descriptor that keeps everything the plug-in describes.
class RecordingEffectDescriptor final : public aaxlayer::EffectDescriptor
{
public:
    aaxlayer::Result addName (const char* name) override            { names.emplace_back (name); return aaxlayer::ok; }
    aaxlayer::Result addCategory (uint32_t category) override         { categories.push_back (category); return aaxlayer::ok; }
    // Meters are only counted; their identifiers and names are not kept.
    aaxlayer::Result addMeter (uint32_t, const char*) override        { ++numMeters; return aaxlayer::ok; }

    aaxlayer::Result setParametersCreator (aaxlayer::ParametersCreator creator) override
    {
        // A second call replaces the first creator without a trace, as in setViewCreator().
        parametersCreator = creator;
        return aaxlayer::ok;
    }

    aaxlayer::Result setViewCreator (aaxlayer::ViewCreator creator) override
    {
        viewCreator = creator;
        return aaxlayer::ok;
    }

    aaxlayer::ComponentDescriptor* newComponentDescriptor() override
    {
        created.push_back (std::make_unique<RecordingComponentDescriptor>());
        return created.back().get();
    }

    aaxlayer::Result addComponent (aaxlayer::ComponentDescriptor* component) override
    {
        // The address must be that of a descriptor in created, otherwise nothing is added; adding
        // the same one twice lists it twice.
        for (auto& candidate : created)
            if (candidate.get() == component)
            {
                components.push_back (candidate.get());
                return aaxlayer::ok;
            }

        return aaxlayer::invalidArgument;
    }

    /** The component with these stem formats, or null. */
    const RecordingComponentDescriptor* findComponent (uint32_t inputFormat, uint32_t outputFormat) const
    {
        // The first match in the order added wins. A component without a process procedure reads 0
        // for both formats, so it matches only a search for 0 and 0.
        auto found = std::find_if (components.begin(), components.end(), [&] (auto* component)
        {
            return component->getProperty (aaxlayer::propertyInputStemFormat) == inputFormat
                && component->getProperty (aaxlayer::propertyOutputStemFormat) == outputFormat;
        });

        return found != components.end() ? *found : nullptr;
    }

    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    int numMeters = 0;
    aaxlayer::ParametersCreator parametersCreator = nullptr;
    aaxlayer::ViewCreator viewCreator = nullptr;
    std::vector<std::unique_ptr<RecordingComponentDescriptor>> created;
    std::vector<const RecordingComponentDescriptor*> components;   // in the order added
};
