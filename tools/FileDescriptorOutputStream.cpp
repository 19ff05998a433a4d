/*
 * Writes at a position kept here with pwrite, so going back to overwrite a header needs no seek on
 * the descriptor.
 */
#include "tools/FileDescriptorOutputStream.h"

#include <cerrno>
#include <unistd.h>

bool FileDescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}

bool FileDescriptorOutputStream::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    size_t done = 0;

    while (done < numBytes)
    {
        const auto written = ::pwrite (descriptor, bytes + done, numBytes - done, (off_t) position);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            failed = true;
            return false;
        }

        // A write may take only part of the data; both counters advance by that part and the loop
        // sends the rest.
        done += (size_t) written;
        position += written;
    }

    return true;
}
