/*
 * Collects the output paths of a run and refuses those that collide with each other or with an
 * input. add() has each path checked and resolved before storing it, checkNoneIsAnInput() later
 * compares the stored ones with the inputs, and resolve() looks up the result. Comparisons use the
 * resolved path, while messages show the path as it was named. Both later calls know just what
 * add() has accepted.
 */
#include "tools/OutputDestinations.h"

#include "tools/OutputFile.h"

namespace
{
    // Two destinations are one file when they are the same file on disk, or, for files that do
    // not exist yet, the same name in the same folder.
    bool isSameDestination (const FilePath& a, const FilePath& b)
    {
        const auto fileA = a.getStatus(), fileB = b.getStatus();

        // If only one of the two exists they cannot be the same file.
        if (fileA.has_value() || fileB.has_value())
            return fileA.has_value() && fileB.has_value() && isSameFile (*fileA, *fileB);

        // Neither exists yet, so the folders are compared by identity, not spelling: two different
        // paths to one folder still clash. A folder without a status never matches.
        const auto folderA = a.getParent().getStatus(), folderB = b.getParent().getStatus();
        return a.getFileName() == b.getFileName() && folderA.has_value() && folderB.has_value()
               && isSameFile (*folderA, *folderB);
    }

    // True when the destination is the folder or lies in it, at any depth.
    bool liesIn (const FilePath& destination, const struct stat& folder)
    {
        // Starts with the destination itself, so naming the folder counts as well. Levels without
        // a status are passed over, and the root is compared before the climb stops there.
        for (auto path = destination;; path = path.getParent())
        {
            if (const auto status = path.getStatus(); status.has_value() && isSameFile (*status, folder))
                return true;

            if (path.getBytes() == "/")
                return false;
        }
    }
}

juce::Result OutputDestinations::add (const char* option, const FilePath& named)
{
    // An empty path is accepted but not recorded, so it can clash with nothing.
    if (named.isEmpty())
        return juce::Result::ok();

    Destination destination { option, named, {} };

    // The check also fills in the resolved path, which the comparison below needs. A failure here
    // or there leaves the list unchanged.
    if (auto writable = OutputFile::check (named, destination.resolved); writable.failed())
        return writable;

    for (auto& other : destinations)
        if (isSameDestination (other.resolved, destination.resolved))
            return juce::Result::fail (juce::String (other.option) + " and " + option + " both name "
                                       + named.toDisplayString() + ": give each output its own file");

    destinations.push_back (destination);
    return juce::Result::ok();
}

juce::Result OutputDestinations::checkNoneIsAnInput (const std::vector<Input>& inputs) const
{
    for (auto& destination : destinations)
        if (auto separate = checkNotAnInput (destination, inputs); separate.failed())
            return separate;

    return juce::Result::ok();
}

FilePath OutputDestinations::resolve (const FilePath& named) const
{
    for (auto& destination : destinations)
        if (destination.named == named)
            return destination.resolved;

    // A path that was not added comes back as it is.
    return named;
}

juce::Result OutputDestinations::checkNotAnInput (const Destination& destination, const std::vector<Input>& inputs)
{
    for (auto& input : inputs)
    {
        // For an input folder a destination not yet created can clash too, because its parents are
        // examined. For an input file the destination must already exist, which is tested before
        // the status is dereferenced.
        const auto clash = input.isFolder ? liesIn (destination.resolved, input.status)
                                          : (destination.resolved.getStatus().has_value()
                                             && isSameFile (*destination.resolved.getStatus(), input.status));
        if (clash)
            return juce::Result::fail ("cannot write " + destination.named.toDisplayString() + " (" + destination.option + "): "
                                       + (input.isFolder ? "it lies in " : "it is ") + input.what + ", which this run reads");
    }

    return juce::Result::ok();
}
