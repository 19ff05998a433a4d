#pragma once

#include <lilv/lilv.h>

#include <string>

#include "UridMap.h"

// The lilv world the peer benchmark's plug-ins come from, and the URID table all their instances
// share. Only the bundles asked for are read (the whole LV2 path is read only when a plug-in is
// not in the bundle named for it), so a copy of a plug-in elsewhere never stands in for it.
class Lv2PeerWorld
{
public:
    Lv2PeerWorld();
    ~Lv2PeerWorld();

    Lv2PeerWorld (const Lv2PeerWorld&) = delete;
    Lv2PeerWorld& operator= (const Lv2PeerWorld&) = delete;

    // The plug-in with this URI, looked for in bundleDirectory first; nullptr when it is nowhere.
    const LilvPlugin* findPlugin (const std::string& uri, const std::string& bundleDirectory);

    LilvWorld* get() const noexcept { return world; }
    UridMap& getUrids() noexcept { return urids; }

private:
    LilvWorld* world = nullptr;
    UridMap urids;
    bool loadedEverything = false;
};
