/*
 * Gives each distinct URI a small integer id and turns ids back into strings, with a map for one
 * direction and a vector for the other, both guarded by one mutex.
 */
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// The host's URI <-> URID tables, offered to the plug-in as the urid:map and urid:unmap features.
class UridMap
{
public:
    UridMap()
    {
        // The C callback receives only this handle, so it must point at this very object; a copied
        // map would still call into the original.
        mapData.handle = this;
        mapData.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        { return static_cast<UridMap*> (handle)->map (uri); };
        unmapData.handle = this;
        unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
        { return static_cast<UridMap*> (handle)->unmap (urid); };
    }

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const std::string& uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Ids start at 1 because LV2 reserves 0; a known URI inserts nothing and keeps its id.
        const auto [it, inserted] = ids.emplace (uri, (LV2_URID) uris.size() + 1);

        if (inserted)
            uris.push_back (uri);

        return it->second;
    }

    const char* unmap (LV2_URID urid) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // With two entries, 2 reads uris[1], while 0 and 3 give null.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map* getMapFeatureData() noexcept { return &mapData; }
    LV2_URID_Unmap* getUnmapFeatureData() noexcept { return &unmapData; }

private:
    mutable std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris; // URID n is uris[n - 1]; entries are never moved out
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
};
