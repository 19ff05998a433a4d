/*
 * Serves a regular file through positioned reads. open() turns away whatever is not a regular
 * file, then hands the descriptor and the status taken at that moment to the new object, whose
 * destructor closes it. read() measures what it gets against that first size, and the position is
 * kept here, not in the descriptor.
 */
#include "tools/FileDescriptorInputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

FileDescriptorInputStream::~FileDescriptorInputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::String FileDescriptorInputStream::describeNonRegular (mode_t mode)
{
    if (S_ISDIR (mode))  return "it is a directory";
    if (S_ISFIFO (mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR (mode))  return "it is a character device, not a regular file";
    if (S_ISBLK (mode))  return "it is a block device, not a regular file";
    if (S_ISSOCK (mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

std::unique_ptr<FileDescriptorInputStream> FileDescriptorInputStream::open (const FilePath& path, juce::String& whyNot)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer before we can refuse it.
    const auto fd = ::open (path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        whyNot = errno == ENOENT ? juce::String ("no such file")
               : errno == EACCES ? juce::String ("permission denied")
                                 : juce::String (std::strerror (errno));
        return nullptr;
    }

    struct stat status {};

    // Asked of the open descriptor, not the path, so the file checked is the one that will be
    // read.
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        whyNot = describeNonRegular (status.st_mode);
        ::close (fd);
        return nullptr;
    }

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<FileDescriptorInputStream> (new FileDescriptorInputStream (fd, status));
}

int FileDescriptorInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int total = 0;

    while (total < maxBytesToRead)
    {
        const auto got = ::pread (descriptor, dest + total, (size_t) (maxBytesToRead - total), (off_t) (position + total));

        if (got < 0 && errno == EINTR)
            continue;

        // End of file and a read error both end the loop; the bytes gathered so far still count.
        if (got <= 0)
            break;

        total += (int) got;
    }

    // With 1000 bytes at opening and position 900, a request for 200 expects 100, so getting 60
    // marks the file as truncated. From beyond the end the limit gives 0, and nothing is missed.
    const auto expected = juce::jlimit ((juce::int64) 0, (juce::int64) maxBytesToRead, getTotalLength() - position);

    if (total < expected)
        truncated = true;

    position += total;
    return total;
}

bool FileDescriptorInputStream::setPosition (juce::int64 newPosition)
{
    position = juce::jmax ((juce::int64) 0, newPosition);
    return true;
}
