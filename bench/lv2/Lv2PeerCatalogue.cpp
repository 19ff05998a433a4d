/*
 * Describes how to set each equaliser as near as it can get to the same six bands: which ports
 * take which values, and which port moves each band's frequency. The builders convert the shared
 * band values to the units and port names of their plug-in, while frequencyKeys is indexed by band
 * whatever the plug-in calls it. A builder that leaves typeKeys empty makes canSwitchTypes()
 * false, which keeps its plug-in out of the type-switching mode.
 */
#include "Lv2PeerCatalogue.h"

#include "engine/ParameterTable.h"

#include <cctype>

namespace
{
    using namespace PeerBenchSchedule;

    std::string number (int n)
    {
        return std::to_string (n);
    }

    float frequency (int band)
    {
        return (float) bandFrequencies[(size_t) band];
    }

    Lv2Peer lsp()
    {
        // The three empty braces are settings, frequencyKeys and typeKeys. The members after them
        // keep their defaults, so runsSixBands stays true.
        Lv2Peer peer { "lsp para_equalizer_x16_stereo", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
                       "/usr/lib/lv2/lsp-plugins.lv2", "six of 16 bands on as Bell (RLC BT, x1), IIR mode", {}, {}, {} };

        // Filter type 1 = Bell, mode 0 = RLC (BT), slope 0 = x1; gains are linear.
        for (int band = 0; band < numBands; ++band)
        {
            // These ports count from 0 like the bands, so band 2 is set through ft_2, f_2, g_2 and
            // so on.
            const auto n = number (band);
            peer.settings.insert (peer.settings.end(), { { "ft_" + n, 1.0f }, { "fm_" + n, 0.0f }, { "s_" + n, 0.0f },
                                                         { "f_" + n, frequency (band) }, { "g_" + n, (float) bandGainLinear() },
                                                         { "q_" + n, (float) bandQuality } });
            peer.frequencyKeys[(size_t) band] = "f_" + n;
        }

        peer.settings.push_back ({ "mode", 0.0f });
        return peer;
    }

    Lv2Peer fil4()
    {
        // Four bell sections between two shelves; HP and LP stay off. Bandwidths in octaves.
        Lv2Peer peer { "x42 fil4 stereo", "http://gareus.org/oss/lv2/fil4#stereo", "/usr/lib/lv2/fil4.lv2",
                       "its six sections: low shelf, four bells, high shelf", {}, {}, {} };
        // The gain ports here take decibels, not the linear factor that lsp() passes.
        const auto gain = (float) bandGainDecibels;

        peer.settings = { { "HighPass", 0.0f }, { "LowPass", 0.0f },
                          { "LSsec", 1.0f }, { "LSfreq", frequency (0) }, { "LSgain", gain },
                          { "HSsec", 1.0f }, { "HSfreq", frequency (5) }, { "HSgain", gain } };
        // The shelves take the outer bands 0 and 5 and the loop fills 1 to 4, so every band has a
        // frequency port to automate.
        peer.frequencyKeys[0] = "LSfreq";
        peer.frequencyKeys[5] = "HSfreq";

        for (int section = 1; section <= 4; ++section)
        {
            const auto n = number (section);
            peer.settings.insert (peer.settings.end(), { { "sec" + n, 1.0f }, { "freq" + n, frequency (section) },
                                                         { "q" + n, (float) bandwidthOctaves }, { "gain" + n, gain } });
            peer.frequencyKeys[(size_t) section] = "freq" + n;
        }

        return peer;
    }

    Lv2Peer calf8()
    {
        Lv2Peer peer { "calf Equalizer8Band", "http://calf.sourceforge.net/plugins/Equalizer8Band", "/usr/lib/lv2/calf.lv2",
                       "its six EQ bands: low shelf, four bells, high shelf (HP, LP off); its bells at Q 1 are broader", {}, {}, {} };
        // The level ports take a linear factor: +6 dB is about 2.
        const auto gain = (float) bandGainLinear();

        peer.settings = { { "hp_active", 0.0f }, { "lp_active", 0.0f },
                          { "ls_active", 1.0f }, { "ls_level", gain }, { "ls_freq", frequency (0) },
                          { "hs_active", 1.0f }, { "hs_level", gain }, { "hs_freq", frequency (5) } };
        peer.frequencyKeys[0] = "ls_freq";
        peer.frequencyKeys[5] = "hs_freq";

        // p1 to p4 are bands 1 to 4, since the low shelf has band 0. In calf12() the same names
        // are shifted by one.
        for (int bell = 1; bell <= 4; ++bell)
        {
            const auto p = "p" + number (bell);
            peer.settings.insert (peer.settings.end(), { { p + "_active", 1.0f }, { p + "_level", gain },
                                                         { p + "_freq", frequency (bell) }, { p + "_q", (float) bandQuality } });
            peer.frequencyKeys[(size_t) bell] = p + "_freq";
        }

        return peer;
    }

    Lv2Peer calf12()
    {
        Lv2Peer peer { "calf Equalizer12Band", "http://calf.sourceforge.net/plugins/Equalizer12Band", "/usr/lib/lv2/calf.lv2",
                       "six of its eight bells (shelves, HP, LP off), broader at Q 1 than the others'", {}, {}, {} };
        const auto gain = (float) bandGainLinear();

        // Everything outside the six bells is switched off explicitly, so the setting does not
        // rest on the plug-in's defaults.
        peer.settings = { { "hp_active", 0.0f }, { "lp_active", 0.0f }, { "ls_active", 0.0f }, { "hs_active", 0.0f },
                          { "p7_active", 0.0f }, { "p8_active", 0.0f } };

        for (int band = 0; band < numBands; ++band)
        {
            // Bells count from 1 and bands from 0: band 0 is p1 and band 5 is p6, which leaves p7
            // and p8 off as set above.
            const auto p = "p" + number (band + 1);
            peer.settings.insert (peer.settings.end(), { { p + "_active", 1.0f }, { p + "_level", gain },
                                                         { p + "_freq", frequency (band) }, { p + "_q", (float) bandQuality } });
            peer.frequencyKeys[(size_t) band] = p + "_freq";
        }

        return peer;
    }

    Lv2Peer zam()
    {
        // A mono plug-in with two bells and two shelves, all it has: one instance a channel.
        Lv2Peer peer { "zam ZamEQ2", "urn:zamaudio:ZamEQ2", "/usr/lib/lv2/ZamEQ2.lv2",
                       "mono, one instance a channel; its four bands: low shelf, two bells, high shelf", {}, {}, {} };
        const auto gain = (float) bandGainDecibels;

        peer.settings = { { "fl", frequency (0) }, { "boostl", gain },
                          { "f1", frequency (2) }, { "boost1", gain }, { "bw1", (float) bandwidthOctaves },
                          { "f2", frequency (3) }, { "boost2", gain }, { "bw2", (float) bandwidthOctaves },
                          { "fh", frequency (5) }, { "boosth", gain } };
        // One entry per band, in band order. The empty strings hold the places of bands 1 and 4,
        // which have no counterpart here; without them the later keys would belong to the wrong
        // bands.
        peer.frequencyKeys = { "fl", "", "f1", "f2", "", "fh" };
        // The main program passes this on in its peer line, so the cost of four bands is not taken
        // as the reference for six.
        peer.runsSixBands = false;
        return peer;
    }

    // Sonavex's LV2 names a parameter's control port after its ID, every character an LV2 symbol
    // cannot hold replaced by '_' ("Low Mids-gain" is "Low_Mids_gain").
    std::string portSymbol (const std::string& parameterId)
    {
        std::string symbol = parameterId;

        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold. The mapping is not reversible: "A-b" and "A b" both become "A_b".
        for (auto& c : symbol)
            if (! std::isalnum ((unsigned char) c))
                c = '_';

        return symbol;
    }
}

namespace Lv2PeerCatalogue
{
    std::vector<Lv2Peer> getPeers()
    {
        return { lsp(), fil4(), calf8(), calf12(), zam() };
    }

    // Unlike the peers, this fills typeKeys and both type values, which makes canSwitchTypes()
    // true. It is not part of getPeers(), so the caller adds it with the URI and bundle it wants.
    Lv2Peer makeSonavex (const std::string& uri, const std::string& bundle)
    {
        Lv2Peer peer { "Sonavex", uri, bundle, "six bands as Peak", {}, {}, {} };
        peer.peakType = (float) Peak;
        peer.firstOrderType = (float) HighPass1st;

        for (int band = 0; band < numBands; ++band)
        {
            const std::string prefix = ParameterTable::bands[(size_t) band].prefix;
            // The hyphen is added before the conversion, so the joined text must be the
            // parameter's ID: "Low Mids" and "quality" give "Low_Mids_quality".
            const auto key = [&] (const char* suffix) { return portSymbol (prefix + "-" + suffix); };

            // The gain ports are in decibels.
            peer.settings.insert (peer.settings.end(), { { key ("type"), peer.peakType }, { key ("frequency"), frequency (band) },
                                                         { key ("quality"), (float) bandQuality },
                                                         { key ("gain"), (float) bandGainDecibels }, { key ("active"), 1.0f } });
            peer.frequencyKeys[(size_t) band] = key ("frequency");
            peer.typeKeys[(size_t) band] = key ("type");
        }

        return peer;
    }
}
