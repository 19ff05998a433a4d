#pragma once

#include "Lv2Peer.h"

// The peers (Debian's LV2 equalisers) with the port symbols their lv2info lists, and Sonavex's
// LV2 build with its patch properties.
namespace Lv2PeerCatalogue
{
    std::vector<Lv2Peer> getPeers();
    Lv2Peer makeSonavex (const std::string& uri, const std::string& bundle);
}
