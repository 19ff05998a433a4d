#pragma once

#include <string>

// Removes the tool's unfinished files when it is stopped with SIGTERM, SIGINT or SIGHUP, then
// lets the signal end the process as it would have. The handler is async-signal-safe: it works
// on paths formatted beforehand into fixed slots, with system calls only (unlink, and for a
// folder openat, getdents64, unlinkat; links inside are removed, never followed).
class InterruptCleanup
{
public:
    enum class Kind { file, folder };   // a folder goes with everything in it

    // Installs the handlers; once per process, before the first add().
    static void install();

    // Registers a path to remove; returns its slot, or -1 when all slots are taken (the path
    // is then simply not cleaned up on a signal).
    static int add (const std::string& path, Kind kind = Kind::file);

    // The path was committed or removed by its owner.
    static void remove (int slot);
};
