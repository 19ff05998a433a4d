#pragma once

#include <juce_core/juce_core.h>
#include <sys/stat.h>
#include <vector>

#include "tools/FilePath.h"

// The files a run of sonavex-render writes, checked before anything is read, loaded or
// computed: each can be written, no two of them are one file, and none is (or lies in) a file
// or folder the run reads.
class OutputDestinations
{
public:
    // A file or folder the run reads.
    struct Input
    {
        juce::String what; // "the input audio", ...
        struct stat status;
        bool isFolder;
    };

    // Adds the output that `option` names, when it names one. Fails when it cannot be written,
    // or when an output added before names the same file.
    juce::Result add (const char* option, const FilePath& named);

    juce::Result checkNoneIsAnInput (const std::vector<Input>& inputs) const;

    // Where the output of that name goes (links followed); a name never added stays as it is.
    FilePath resolve (const FilePath& named) const;

private:
    struct Destination
    {
        const char* option;
        FilePath named, resolved;
    };

    static juce::Result checkNotAnInput (const Destination& destination, const std::vector<Input>& inputs);

    std::vector<Destination> destinations;
};
