/*
 * Hands out effect descriptors, owns them, and notes which the plug-in adds and under which
 * identifier. A descriptor goes through two steps: newDescriptor() creates it, then addEffect()
 * lists it in effects, so one created but never added shows up only in created.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RecordingEffectDescriptor.h"
#include "packaging/aax/layer/EffectCollection.h"

// The collection a recording host hands to ACFRegisterPlugin, with or without stem-format
// information.
class RecordingCollection final : public aaxlayer::EffectCollection
{
public:
    explicit RecordingCollection (const aaxlayer::HostFeatures* featuresToGive = nullptr) : features (featuresToGive) {}

    aaxlayer::EffectDescriptor* newDescriptor() override
    {
        // Holding each descriptor by unique_ptr keeps its address valid while the vector grows,
        // which the pointers in effects rely on.
        created.push_back (std::make_unique<RecordingEffectDescriptor>());
        return created.back().get();
    }

    aaxlayer::Result addEffect (const char* effectID, aaxlayer::EffectDescriptor* descriptor) override
    {
        // Matches by address, so a null or foreign descriptor is refused with invalidArgument and
        // leaves effects unchanged.
        for (auto& candidate : created)
            if (candidate.get() == descriptor)
            {
                effects.push_back ({ effectID, candidate.get() });
                return aaxlayer::ok;
            }

        return aaxlayer::invalidArgument;
    }

    aaxlayer::Result setManufacturerName (const char* name) override  { manufacturer = name; return aaxlayer::ok; }
    aaxlayer::Result addPackageName (const char* name) override       { packageNames.emplace_back (name); return aaxlayer::ok; }
    aaxlayer::Result setPackageVersion (uint32_t version) override    { packageVersion = version; return aaxlayer::ok; }
    const aaxlayer::HostFeatures* getHostFeatures() const override    { return features; }

    struct Effect
    {
        std::string identifier;
        // Not owned: points into created and is valid only as long as the collection.
        const RecordingEffectDescriptor* descriptor;
    };

    std::vector<std::unique_ptr<RecordingEffectDescriptor>> created;
    std::vector<Effect> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;

private:
    const aaxlayer::HostFeatures* features;
};
