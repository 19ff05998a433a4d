// Built into the cross-built AAX test host (the AAX host tests of tests/packaging/aax plus this
// file) and run under Wine. WineAaxProbe.Record drives one stereo instance of the Windows
// Sonavex.aaxdll with WineProbe's settings and signal and leaves what it heard in the folder
// given as --results=<folder>, for the Linux tests (tests/windows/WineAaxTests.cpp) to compare
// with the Linux build: the parameter list, the processed and the master-bypassed audio, and the
// 'juce' chunk.

#include <filesystem>
#include <fstream>
#include <string>

#include "AaxTestSupport.h"
#include "HostInstance.h"
#include "packaging/aax/layer/FourCharCode.h"
#include "packaging/aax/layer/StemFormat.h"
#include "tests/windows/WineProbe.h"

namespace
{
    std::filesystem::path resultsFolder;

    std::filesystem::path resultPath (const char* name) { return resultsFolder / name; }

    bool writeBytes (const char* name, const void* data, size_t size)
    {
        std::ofstream file (resultPath (name), std::ios::binary | std::ios::trunc);
        file.write (static_cast<const char*> (data), (std::streamsize) size);
        return file.good();
    }

    bool writeAudio (const char* name, const std::vector<std::vector<float>>& channels)
    {
        std::ofstream file (resultPath (name), std::ios::binary | std::ios::trunc);

        for (const auto& channel : channels)
            file.write (reinterpret_cast<const char*> (channel.data()), (std::streamsize) (sizeof (float) * channel.size()));

        return file.good();
    }

    // The whole signal in WineProbe's blocks, as a host that plays it.
    std::vector<std::vector<float>> render (HostInstance& instance, const std::vector<std::vector<float>>& input)
    {
        std::vector<std::vector<float>> output (input.size());

        for (int start = 0; start < WineProbe::numSamples; start += WineProbe::blockSize)
        {
            std::vector<std::vector<float>> block;

            for (const auto& channel : input)
                block.emplace_back (channel.begin() + start, channel.begin() + start + WineProbe::blockSize);

            const auto processed = instance.process (block);

            for (size_t c = 0; c < output.size(); ++c)
                output[c].insert (output[c].end(), processed[c].begin(), processed[c].end());
        }

        return output;
    }
}

TEST (WineAaxProbe, Record)
{
    ASSERT_FALSE (resultsFolder.empty()) << "run with --results=<folder>";

    // Results of an earlier run must not survive a failing one.
    std::error_code error;
    std::filesystem::remove_all (resultsFolder, error);
    ASSERT_TRUE (std::filesystem::create_directories (resultsFolder, error)) << error.message();

    const auto collection = registerPlugin();
    ASSERT_NE (collection, nullptr);
    ASSERT_EQ (collection->effects.size(), 1u);

    HostInstance instance (*collection->effects.front().descriptor, aaxlayer::stemStereo, WineProbe::sampleRate);
    ASSERT_TRUE (instance.isValid());

    std::string parameters;

    for (int32_t i = 0; i < instance.getParameters().getNumParameters(); ++i)
    {
        aaxlayer::ParameterInfo info;
        ASSERT_EQ (instance.getParameters().getParameterInfo (i, &info), aaxlayer::ok);
        parameters += std::string (info.identifier) + "\t" + info.name + "\t" + std::to_string (info.defaultValue) + "\n";
    }

    ASSERT_TRUE (writeBytes (WineProbe::files::parameters, parameters.data(), parameters.size()));

    std::vector<std::vector<float>> input;

    for (int channel = 0; channel < WineProbe::numChannels; ++channel)
        input.push_back (WineProbe::makeInputChannel (channel));

    // A silent block first: the instance is prepared before the settings arrive, as the Linux
    // reference is.
    instance.process (std::vector<std::vector<float>> ((size_t) WineProbe::numChannels,
                                                       std::vector<float> ((size_t) WineProbe::blockSize, 0.0f)));

    for (const auto& setting : WineProbe::settings)
        ASSERT_EQ (instance.setParameter (setting.id, setting.normalised), aaxlayer::ok) << setting.id;

    ASSERT_TRUE (writeAudio (WineProbe::files::processed, render (instance, input)));

    const auto juceChunk = aaxlayer::fourCharCode ("juce");
    uint32_t size = 0;
    ASSERT_EQ (instance.getParameters().getChunkSize (juceChunk, &size), aaxlayer::ok);
    std::vector<uint8_t> chunk (size);
    uint32_t written = 0;
    ASSERT_EQ (instance.getParameters().getChunk (juceChunk, chunk.data(), size, &written), aaxlayer::ok);
    ASSERT_TRUE (writeBytes (WineProbe::files::juceChunk, chunk.data(), written));

    ASSERT_EQ (instance.setParameter ("MasterBypassID", 1.0), aaxlayer::ok);
    ASSERT_TRUE (writeAudio (WineProbe::files::bypassed, render (instance, input)));
}

// The host tests and the probe share this main: it takes --results=<folder> beside gtest's flags.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const std::string option ("--results=");

    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]).rfind (option, 0) == 0)
            resultsFolder = std::filesystem::path (std::string (argv[i]).substr (option.size()));

    return RUN_ALL_TESTS();
}
