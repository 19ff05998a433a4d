/*
 * Writes a file through a hidden temporary neighbour and renames it into place, so a reader of the
 * target finds the old contents or the complete new ones. check() turns the name the user gave
 * into the resolved path that the constructor takes. After that the order is create(), write() as
 * often as needed, then commit(). The destructor runs discard(), which deletes the temporary file
 * unless commit() succeeded, so callers can simply return on an error.
 */
#include "tools/OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/FileDescriptorInputStream.h"
#include "tools/InterruptCleanup.h"

namespace
{
    juce::Result cannotWrite (const FilePath& target, const juce::String& why)
    {
        return juce::Result::fail ("cannot write " + target.toDisplayString() + ": " + why);
    }

    // A hidden name beside the target that ends as the target does (readers that go by the
    // extension read it as they will read the target); mkstemps fills in the Xs.
    constexpr const char* temporaryPrefix = ".sonavex-XXXXXX-";

    std::string temporaryTemplate (const FilePath& target)
    {
        return target.getSibling (temporaryPrefix + target.getFileName()).getBytes();
    }

    // The mask is read by setting it, so it is set to 0 and put straight back. A mask of 022 gives
    // 0666 & ~022 = 0644.
    mode_t getCreationMode()
    {
        const auto mask = ::umask (0);
        ::umask (mask);
        return 0666 & ~mask;
    }
}

juce::Result OutputFile::check (const FilePath& target, FilePath& resolved)
{
    resolved = target.resolveLinks();
    struct stat status {};

    // A target that does not exist yet is fine: lstat fails and the folder checks below decide.
    if (::lstat (resolved.c_str(), &status) == 0)
    {
        if (S_ISLNK (status.st_mode))
            return cannotWrite (target, "it is a symbolic link that leads nowhere");

        if (! S_ISREG (status.st_mode))
            return cannotWrite (target, FileDescriptorInputStream::describeNonRegular (status.st_mode));
    }

    // A missing folder is a typo in the path, not something to create.
    const auto folder = resolved.getParent().getStatus();

    if (! folder.has_value())
        return cannotWrite (target, "no such directory");

    if (! S_ISDIR (folder->st_mode))
        return cannotWrite (target, resolved.getParent().toDisplayString() + " is not a directory");

    // Creating the temporary file and renaming it both change the folder, so its permissions are
    // tested rather than the target's.
    if (::access (resolved.getParent().c_str(), W_OK | X_OK) != 0)
        return cannotWrite (target, std::strerror (errno));

    return juce::Result::ok();
}

OutputFile::OutputFile (const FilePath& resolvedTarget) : target (resolvedTarget) {}

OutputFile::~OutputFile()
{
    discard();
}

juce::Result OutputFile::fail (const juce::String& why) const
{
    return cannotWrite (target, why);
}

juce::Result OutputFile::create()
{
    auto name = temporaryTemplate (target);
    // mkostemps must be told how many bytes follow the Xs: the file name plus the '-' that ends
    // the prefix. For "out.wav" that is 7 + 1 = 8, the length of "-out.wav". It fills in the Xs
    // within name itself.
    descriptor = ::mkostemps (name.data(), (int) target.getFileName().size() + 1, O_CLOEXEC);

    if (descriptor < 0)
        return fail (std::strerror (errno));

    temporary = FilePath::fromArgument (name);
    cleanupSlot = InterruptCleanup::add (name);

    // mkstemp makes the file private; the result gets the mode a new file gets, or the mode of
    // the file it replaces.
    const auto existing = target.getStatus();
    ::fchmod (descriptor, existing.has_value() && S_ISREG (existing->st_mode) ? (existing->st_mode & 07777) : getCreationMode());
    return juce::Result::ok();
}

juce::Result OutputFile::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    for (size_t done = 0; done < numBytes;)
    {
        const auto written = ::write (descriptor, bytes + done, numBytes - done);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return fail (written < 0 ? juce::String (std::strerror (errno)) : juce::String ("writing failed (disk full?)"));

        // write() may take less than it was given, so the loop goes on from the first byte not yet
        // written.
        done += (size_t) written;
    }

    return juce::Result::ok();
}

juce::Result OutputFile::commit()
{
    if (descriptor < 0)
        return fail ("nothing was written");

    // Disk errors can surface as late as here, so the data is flushed before the rename lets it
    // replace a good file.
    if (::fsync (descriptor) != 0 || ::close (descriptor) != 0)
    {
        descriptor = -1;
        return fail (juce::String (std::strerror (errno)) + " (disk full?)");
    }

    descriptor = -1;
    struct stat status {};

    if (::lstat (target.c_str(), &status) == 0 && ! S_ISREG (status.st_mode))
        return fail (FileDescriptorInputStream::describeNonRegular (status.st_mode));

    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return fail (std::strerror (errno));

    // From here on discard() must leave the path alone, since the file now lives under the
    // target's name.
    committed = true;
    InterruptCleanup::remove (cleanupSlot);
    return juce::Result::ok();
}

void OutputFile::discard()
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;

    if (! temporary.isEmpty() && ! committed)
        ::unlink (temporary.c_str());

    InterruptCleanup::remove (cleanupSlot);
    cleanupSlot = -1;
}
