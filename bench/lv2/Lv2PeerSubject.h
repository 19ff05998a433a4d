#pragma once

#include "BenchSubject.h"
#include "Lv2PeerCatalogue.h"
#include "Lv2PeerHost.h"

#include <array>

// An LV2 plug-in of the catalogue in its own host, set to its static settings; automation goes
// through the same parameters a session host would write (control ports, or patch:Set messages).
class Lv2PeerSubject : public BenchSubject
{
public:
    Lv2PeerSubject (Lv2PeerWorld& world, const LilvPlugin* plugin, const Lv2Peer& peer, int maximumBlockSize);

    const std::string& getError() const noexcept { return error; }

    void prepareBlock (PeerBenchSchedule::Mode mode, long blockIndex, const float* const* input, int numSamples) override;
    void runBlock (int numSamples) override;
    const float* getOutput (int channel) const override { return host.getOutput (channel); }

private:
    using Parameter = Lv2PeerHost::Parameter;

    Lv2PeerHost host;
    std::array<Parameter, PeerBenchSchedule::numBands> frequencies {}, types {};
    float peakType, firstOrderType;
    std::string error;
};
