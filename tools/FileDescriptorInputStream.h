#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <sys/stat.h>

#include "tools/FilePath.h"

// A regular file opened for reading by its byte name, as a juce::InputStream. It notices what
// juce's readers do not: a read that comes back short of the size the file had when it was
// opened means the file shrank under us (truncated while it was read), and the caller can ask.
class FileDescriptorInputStream : public juce::InputStream
{
public:
    ~FileDescriptorInputStream() override;

    // Opens a regular file. Anything else (missing, a directory, a FIFO, a device, no
    // permission) gives nullptr and the reason, e.g. "it is a directory".
    static std::unique_ptr<FileDescriptorInputStream> open (const FilePath& path, juce::String& whyNot);

    // Why a path cannot be opened as a regular file, from its stat() mode.
    static juce::String describeNonRegular (mode_t mode);

    const struct stat& getStatusAtOpen() const noexcept { return statusAtOpen; }

    // True once a read ended before the size the file had when it was opened.
    bool wasTruncatedWhileRead() const noexcept { return truncated; }

    juce::int64 getTotalLength() override  { return (juce::int64) statusAtOpen.st_size; }
    bool isExhausted() override            { return position >= getTotalLength(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override     { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    FileDescriptorInputStream (int fd, const struct stat& status) : descriptor (fd), statusAtOpen (status) {}

    int descriptor = -1;
    struct stat statusAtOpen {};
    juce::int64 position = 0;
    bool truncated = false;
};
