// A JACK client for the host tests: plays a sine on its output port, connected to the ports it
// is given, and measures the amplitude of that frequency on each of its input ports (connected
// to the ports under test), by correlation with the sine over a whole number of periods after a
// settling time. Prints one line per measured port: "level <port> <dBFS>", the amplitude of the
// tone in dB relative to full scale (a measured sine of amplitude 1 is 0 dB).
//
// Usage: SonavexJackToneMeter [--frequency HZ] [--amplitude A] [--settle SECONDS] [--seconds SECONDS]
//                             [--play PORT]... --measure PORT...
// The server is the one JACK_DEFAULT_SERVER names; the meter never starts one. Exit status 0 when
// every port was measured, 1 on any failure (no server, a port missing, a measurement that never
// finished).
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr int maxMeasuredPorts = 8;

    struct Settings
    {
        double frequency = 1000.0;
        double amplitude = 0.1;
        double settleSeconds = 0.5;
        double measureSeconds = 1.0;
        std::vector<std::string> playTo;
        std::vector<std::string> measureFrom;
    };

    // Everything the process callback touches: allocated before the client is activated, written
    // only by the callback until `finished` is set.
    struct Meter
    {
        jack_port_t* tone = nullptr;
        jack_port_t* inputs[maxMeasuredPorts] {};
        int numInputs = 0;

        double phaseIncrement = 0.0;
        double phase = 0.0;
        float amplitude = 0.0f;

        jack_nframes_t framesSeen = 0;
        jack_nframes_t settleFrames = 0;
        jack_nframes_t measureFrames = 0;
        jack_nframes_t framesMeasured = 0;
        double sinSums[maxMeasuredPorts] {};
        double cosSums[maxMeasuredPorts] {};
        std::atomic<bool> finished { false };
    };

    int process (jack_nframes_t frames, void* argument)
    {
        auto& meter = *static_cast<Meter*> (argument);
        auto* out = static_cast<jack_default_audio_sample_t*> (jack_port_get_buffer (meter.tone, frames));
        const jack_default_audio_sample_t* in[maxMeasuredPorts] {};
        for (int p = 0; p < meter.numInputs; ++p)
            in[p] = static_cast<const jack_default_audio_sample_t*> (jack_port_get_buffer (meter.inputs[p], frames));

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            // The input of this frame answers to a tone played some blocks earlier; the reference
            // sine of the correlation is this frame's, and only the magnitude is used.
            const auto s = std::sin (meter.phase);
            const auto c = std::cos (meter.phase);
            out[i] = meter.amplitude * static_cast<float> (s);

            if (! meter.finished.load (std::memory_order_relaxed) && meter.framesSeen >= meter.settleFrames)
            {
                for (int p = 0; p < meter.numInputs; ++p)
                {
                    meter.sinSums[p] += in[p][i] * s;
                    meter.cosSums[p] += in[p][i] * c;
                }
                if (++meter.framesMeasured == meter.measureFrames)
                    meter.finished.store (true, std::memory_order_release);
            }
            ++meter.framesSeen;
            meter.phase += meter.phaseIncrement;
            if (meter.phase >= twoPi)
                meter.phase -= twoPi;
        }
        return 0;
    }

    bool parseArguments (int argc, char** argv, Settings& settings)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string option = argv[i];
            if (i + 1 >= argc)
                return false;
            const char* value = argv[++i];
            if (option == "--frequency") settings.frequency = std::atof (value);
            else if (option == "--amplitude") settings.amplitude = std::atof (value);
            else if (option == "--settle") settings.settleSeconds = std::atof (value);
            else if (option == "--seconds") settings.measureSeconds = std::atof (value);
            else if (option == "--play") settings.playTo.emplace_back (value);
            else if (option == "--measure") settings.measureFrom.emplace_back (value);
            else return false;
        }
        return ! settings.measureFrom.empty()
               && settings.measureFrom.size() <= static_cast<size_t> (maxMeasuredPorts)
               && settings.frequency > 0.0 && settings.amplitude > 0.0
               && settings.settleSeconds >= 0.0 && settings.measureSeconds > 0.0;
    }

    // A connection between two existing ports; JACK refuses a name that is not a port.
    bool connect (jack_client_t* client, const char* source, const char* destination)
    {
        const auto result = jack_connect (client, source, destination);
        if (result != 0 && result != EEXIST)
        {
            std::fprintf (stderr, "cannot connect %s to %s\n", source, destination);
            return false;
        }
        return true;
    }
} // namespace

int main (int argc, char** argv)
{
    Settings settings;
    if (! parseArguments (argc, argv, settings))
    {
        std::fprintf (stderr, "usage: %s [--frequency HZ] [--amplitude A] [--settle S] [--seconds S] [--play PORT]... --measure PORT...\n", argv[0]);
        return 2;
    }

    jack_status_t status {};
    auto* client = jack_client_open ("sonavex-tone-meter", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }

    Meter meter;
    const auto sampleRate = static_cast<double> (jack_get_sample_rate (client));
    meter.phaseIncrement = twoPi * settings.frequency / sampleRate;
    meter.amplitude = static_cast<float> (settings.amplitude);
    meter.settleFrames = static_cast<jack_nframes_t> (settings.settleSeconds * sampleRate);
    // A whole number of periods, so that the correlation has no leakage from the tone itself.
    const auto periods = std::max (1.0, std::round (settings.measureSeconds * settings.frequency));
    meter.measureFrames = static_cast<jack_nframes_t> (std::lround (periods * sampleRate / settings.frequency));

    meter.tone = jack_port_register (client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    meter.numInputs = static_cast<int> (settings.measureFrom.size());
    bool ok = meter.tone != nullptr;
    for (int p = 0; ok && p < meter.numInputs; ++p)
    {
        const auto name = "in_" + std::to_string (p + 1);
        meter.inputs[p] = jack_port_register (client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ok = meter.inputs[p] != nullptr;
    }
    ok = ok && jack_set_process_callback (client, process, &meter) == 0 && jack_activate (client) == 0;
    if (! ok)
    {
        std::fprintf (stderr, "cannot set up the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    for (const auto& port : settings.playTo)
        ok = connect (client, jack_port_name (meter.tone), port.c_str()) && ok;
    for (int p = 0; p < meter.numInputs; ++p)
        ok = connect (client, settings.measureFrom[static_cast<size_t> (p)].c_str(), jack_port_name (meter.inputs[p])) && ok;

    const auto expectedSeconds = (meter.settleFrames + meter.measureFrames) / sampleRate;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (expectedSeconds * 4.0 + 5.0);
    while (ok && ! meter.finished.load (std::memory_order_acquire))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf (stderr, "the measurement did not finish: the server ran %u of %u frames\n",
                          static_cast<unsigned> (meter.framesSeen), static_cast<unsigned> (meter.settleFrames + meter.measureFrames));
            ok = false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    jack_deactivate (client);

    for (int p = 0; ok && p < meter.numInputs; ++p)
    {
        const auto amplitude = 2.0 * std::hypot (meter.sinSums[p], meter.cosSums[p]) / meter.measureFrames;
        const auto decibels = amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -999.0;
        std::printf ("level %s %.3f\n", settings.measureFrom[static_cast<size_t> (p)].c_str(), decibels);
    }
    jack_client_close (client);
    return ok ? 0 : 1;
}
