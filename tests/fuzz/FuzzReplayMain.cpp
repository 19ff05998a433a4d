// The fuzz targets without libFuzzer: each argument (a file, or a folder of files) is fed to
// LLVMFuzzerTestOneInput once, so that the regression inputs and the seed corpus are replayed by
// any build. A failed check aborts the program, as under libFuzzer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv) __attribute__ ((weak));

namespace
{
    bool replay (const std::filesystem::path& file)
    {
        std::ifstream stream (file, std::ios::binary);

        if (! stream)
        {
            std::fprintf (stderr, "cannot read %s\n", file.c_str());
            return false;
        }

        const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        std::printf ("replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
        return true;
    }
}

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    int numReplayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        std::vector<std::filesystem::path> files;

        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else
        {
            files.push_back (path);
        }

        std::sort (files.begin(), files.end());

        for (const auto& file : files)
        {
            if (! replay (file))
                return 1;

            ++numReplayed;
        }
    }

    std::printf ("%d inputs replayed, no check failed\n", numReplayed);
    return numReplayed > 0 ? 0 : 1;
}
