/*
 * Keeps a fixed table of paths that a signal handler deletes before the process ends. A slot's
 * atomic state is the only link between normal code and the handler: add() fills in the path and
 * then sets the state, remove() sets it back to 0. Table and directory buffers are static because
 * the handler must not allocate. Finding a free slot and claiming it are separate steps, so calls
 * to add() must not overlap.
 */
#include "tools/InterruptCleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    constexpr int numSlots = 8;

    struct Slot
    {
        char path[PATH_MAX + 1];
        std::atomic<int> state { 0 };   // 0 free, 1 a file, 2 a folder
    };

    Slot slots[numSlots];
    static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' state");

    // What getdents64 fills in (the C library declares no such struct for the raw call).
    struct DirectoryEntry
    {
        // The fields follow the kernel's record layout and must not be reordered. The name runs on
        // past its one declared character, and length covers the whole record.
        ino64_t inode;
        off64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };

    constexpr int maxDepth = 8;
    // One buffer for each level, so that descending into a subfolder does not overwrite the
    // parent's records still being walked.
    alignas (8) char entryBuffers[maxDepth][4096];

    void removeTree (int parent, const char* name, int depth)
    {
        // A plain file or a symbolic link fails to open with these flags, and the branch below
        // then unlinks the name itself, not a link's target.
        const auto folder = ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (folder < 0)
        {
            ::unlinkat (parent, name, 0);
            return;
        }

        // Entries removed while the folder is read may be skipped: read it again until a pass
        // removes nothing.
        for (auto removed = true; removed && depth < maxDepth;)
        {
            removed = false;
            ::lseek (folder, 0, SEEK_SET);

            for (long n; (n = ::syscall (SYS_getdents64, folder, entryBuffers[depth], sizeof (entryBuffers[depth]))) > 0;)
            {
                for (long at = 0; at < n;)
                {
                    const auto* entry = reinterpret_cast<const DirectoryEntry*> (entryBuffers[depth] + at);
                    // Advances before the "." and ".." test, so that skipping them still moves on.
                    at += entry->length;

                    if (std::strcmp (entry->name, ".") == 0 || std::strcmp (entry->name, "..") == 0)
                        continue;

                    if (entry->type == DT_DIR)
                        removeTree (folder, entry->name, depth + 1);
                    else
                        ::unlinkat (folder, entry->name, 0);

                    removed = true;
                }
            }
        }

        ::close (folder);
        ::unlinkat (parent, name, AT_REMOVEDIR);
    }

    // The signal is blocked while its handler runs, so the one raised at the end takes its default
    // action once this function returns.
    void removeUnfinishedFiles (int signalNumber)
    {
        for (auto& slot : slots)
        {
            if (const auto state = slot.state.load(); state == 1)
                ::unlink (slot.path);
            else if (state == 2)
                removeTree (AT_FDCWD, slot.path, 0);
        }

        ::signal (signalNumber, SIG_DFL);
        ::raise (signalNumber);
    }
}

void InterruptCleanup::install()
{
    struct sigaction action {};
    action.sa_handler = removeUnfinishedFiles;
    sigemptyset (&action.sa_mask);

    // One signal at a time: a second one waits until the first has cleaned up.
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
        sigaddset (&action.sa_mask, signalNumber);

    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}

int InterruptCleanup::add (const std::string& path, Kind kind)
{
    // A path of exactly PATH_MAX characters still fits, as the slot has one more byte for the
    // terminator.
    if (path.size() > PATH_MAX)
        return -1;

    for (int i = 0; i < numSlots; ++i)
    {
        if (slots[i].state.load() != 0)
            continue;

        std::memcpy (slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store (kind == Kind::file ? 1 : 2);   // after the path: the handler may read it now
        return i;
    }

    return -1;
}

void InterruptCleanup::remove (int slot)
{
    // Accepts the -1 of a failed add(), so owners need not test for it. The old path stays in the
    // slot, unread while the state is 0.
    if (slot >= 0 && slot < numSlots)
        slots[slot].state.store (0);
}
