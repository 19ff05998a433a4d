/*
 * Turns the benchmark's schedule into parameter writes on an LV2 plug-in. The constructor resolves
 * the peer's keys once and applies its fixed settings; after that, prepareBlock writes the values
 * automation moves for that block index and hands over the input, and runBlock processes it. Each
 * block needs prepareBlock first, then runBlock with the same numSamples.
 */
#include "Lv2PeerSubject.h"

using namespace PeerBenchSchedule;

Lv2PeerSubject::Lv2PeerSubject (Lv2PeerWorld& world, const LilvPlugin* plugin, const Lv2Peer& peer, int maximumBlockSize)
    : host (world, plugin, sampleRate, maximumBlockSize, numChannels),
      peakType (peer.peakType), firstOrderType (peer.firstOrderType)
{
    // Taken before any key is looked up: find only writes an empty error, so a host failure
    // outranks a missing key, and the first missing key outranks later ones.
    error = host.getError();

    const auto find = [this] (const std::string& key)
    {
        const auto parameter = host.findParameter (key);

        if (parameter.controlPort < 0 && parameter.property == 0 && error.empty())
            error = "no control port " + key;

        return parameter;
    };

    for (const auto& [key, value] : peer.settings)
        host.set (find (key), value);

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // An empty key leaves controlPort -1 and property 0, with no error.
        if (! peer.frequencyKeys[band].empty())
            frequencies[band] = find (peer.frequencyKeys[band]);

        if (! peer.typeKeys[band].empty())
            types[band] = find (peer.typeKeys[band]);
    }
}

void Lv2PeerSubject::prepareBlock (Mode mode, long blockIndex, const float* const* input, int numSamples)
{
    if (mode == Mode::oneBandAutomated)
        host.set (frequencies[automatedBand], (float) automatedFrequency (automatedBand, blockIndex));

    if (mode == Mode::allAutomated)
    {
        for (int band = 0; band < numBands; ++band)
            host.set (frequencies[(size_t) band], (float) automatedFrequency (band, blockIndex));

        if (const auto change = typeSwitchAt (blockIndex))
            host.set (types[(size_t) change->band], change->toFirstOrder ? firstOrderType : peakType);
    }

    host.prepare (input, numSamples);
}

void Lv2PeerSubject::runBlock (int numSamples)
{
    host.run (numSamples);
}
