#pragma once

#include <juce_core/juce_core.h>
#include <memory>

#include "tools/FilePath.h"

// A file the tool writes. It appears under its name only when complete: it is written to a
// hidden temporary file beside its target and renamed over the target at the end. An
// interrupted or failed run removes the temporary file (on SIGTERM and SIGINT too).
class OutputFile
{
public:
    // Where an output named `target` goes: the path itself, or the regular file a symbolic link
    // leads to (the link stays). Fails, with "cannot write NAME: why", when the target exists and
    // is not a regular file (a directory, device, FIFO, socket), or its folder is missing or not
    // writable.
    static juce::Result check (const FilePath& target, FilePath& resolved);

    explicit OutputFile (const FilePath& resolvedTarget);
    ~OutputFile();

    // Creates the temporary file; call once before writing.
    juce::Result create();

    int getDescriptor() const noexcept { return descriptor; }

    juce::Result write (const void* data, size_t numBytes);

    // Replaces the target with what was written. The target is checked again first: a device or
    // FIFO put there since check() is not replaced.
    juce::Result commit();

    juce::Result fail (const juce::String& why) const;

    const FilePath& getTarget() const noexcept { return target; }
    const FilePath& getTemporaryPath() const noexcept { return temporary; }

private:
    void discard();

    FilePath target, temporary;
    int descriptor = -1;
    int cleanupSlot = -1;
    bool committed = false;
};
