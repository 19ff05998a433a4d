/*
 * Turns the probe's recorded return addresses into named, classified stacks and sums or prints
 * them. collect() makes two passes over the event table: the first groups the distinct addresses
 * by module, so that addr2line runs once for each module, and the second builds a stack for each
 * event and sets its flags. The counting and printing methods then read only those stored stacks,
 * so they still work after the probe is reset. Since collect() reads the live table and starts
 * child processes, it belongs after disarm() and before reset().
 */
#include "ProbeReport.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <map>

namespace
{
    // Where an address lies: the module's path and the number addr2line expects for it. An empty
    // file means that no module was found.
    struct Location
    {
        std::string file;
        std::uintptr_t offset = 0;
    };

    // The return address points after the call: one byte back lies inside the calling function.
    Location locate (void* returnAddress)
    {
        Dl_info info {};
        const auto address = (std::uintptr_t) returnAddress - 1;

        // An address outside every loaded module gives an empty Location; collect() then never
        // symbolises it, and its frame keeps the name "?".
        if (::dladdr ((void*) address, &info) == 0 || info.dli_fname == nullptr)
            return {};

        Location location;
        location.file = info.dli_fname;
        const auto base = (std::uintptr_t) info.dli_fbase;
        const auto* header = (const ElfW (Ehdr)*) info.dli_fbase;
        // Position-independent modules are looked up by offset, a fixed-address program by address.
        location.offset = header != nullptr && header->e_type == ET_EXEC ? address : address - base;

        // For the main program the loader may report the name it was started with, which has no
        // folder when it was found through PATH. addr2line could not open that, so the
        // executable's full path replaces it.
        if (location.file.empty() || location.file.find ('/') == std::string::npos)
            location.file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

        return location;
    }

    // Names every offset of one module in one run of addr2line (no shell involved).
    std::vector<std::string> symbolise (const std::string& file, const std::vector<std::uintptr_t>& offsets)
    {
        // Every name starts as "?", so a missing addr2line or output that ends early still gives
        // one entry per offset, in the order of the offsets.
        std::vector<std::string> names (offsets.size(), "?");
        juce::StringArray command { "addr2line", "-f", "-C", "-e", juce::String (file) };

        for (auto offset : offsets)
            command.add ("0x" + juce::String::toHexString ((juce::int64) offset));

        juce::ChildProcess addr2line;

        if (! addr2line.start (command, juce::ChildProcess::wantStdOut))
            return names;

        // Reading comes before waiting: a child whose pipe is full would block on its output and
        // never finish.
        auto lines = juce::StringArray::fromLines (addr2line.readAllProcessOutput());
        addr2line.waitForProcessToFinish (10000);

        // Two lines per address: the function, then file:line.
        for (size_t i = 0; i < offsets.size() && (int) (2 * i) < lines.size(); ++i)
            names[i] = lines[(int) (2 * i)].toStdString();

        return names;
    }

    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.compare (0, prefix.size(), prefix) == 0;
    }

    // Searches the full demangled text of every frame, parameters and template arguments included,
    // not just the qualified name.
    bool containsAny (const std::vector<ProbeReport::Frame>& frames, std::initializer_list<const char*> names)
    {
        for (const auto& frame : frames)
            for (const auto* name : names)
                if (frame.function.find (name) != std::string::npos)
                    return true;

        return false;
    }
}

// Scans once, moving start past each space outside template brackets and stopping at the parameter
// list. "void juce::Foo<int, float>::bar (int)" sets start to 5 after "void", ignores the space
// inside the brackets and ends before the space or parenthesis that follows bar in the demangler's
// form "bar(int)", giving "juce::Foo<int, float>::bar". The text "(anonymous namespace)" is part
// of a name, so neither its parenthesis nor its space counts.
std::string ProbeReport::qualifiedName (const std::string& demangled)
{
    auto name = demangled;

    for (const auto* thunk : { "non-virtual thunk to ", "virtual thunk to " })
        if (startsWith (name, thunk))
            name = name.substr (std::strlen (thunk));

    // Up to the parameter list, and after a return type, both outside template brackets.
    int depth = 0;
    size_t start = 0, end = name.size();

    for (size_t i = 0; i < name.size(); ++i)
    {
        const auto c = name[i];

        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == '(' && ! startsWith (name.substr (i), "(anonymous namespace)"))
        {
            end = i;
            break;
        }
        else if (depth == 0 && c == ' ' && ! startsWith (name.substr (i + 1), "namespace)"))
            start = i + 1;
    }

    return name.substr (start, end - start);
}

// Expects the result of qualifiedName(): with a return type still in front, "std::string
// Foo::name()" would pass for a library function.
bool ProbeReport::isFrameworkName (const std::string& qualified)
{
    for (const auto* prefix : { "juce::", "Steinberg::", "std::", "__gnu_cxx::", "__cxxabiv1::", "__" })
        if (startsWith (qualified, prefix))
            return true;

    // A frame without a name counts as framework code, so a failed lookup can't make a stack ours.
    return qualified.empty() || qualified == "?" || qualified == "??";
}

ProbeReport ProbeReport::collect (const std::string& subjectModule, std::vector<std::string> boundaries)
{
    ProbeReport report;
    const auto subjectName = juce::File (subjectModule).getFileName().toStdString();

    // Every distinct return address, by module, for one addr2line run per module.
    std::map<void*, Location> locations;
    std::map<std::string, std::vector<std::uintptr_t>> offsetsByModule;

    for (size_t i = 0; i < AudioThreadProbe::getNumEvents(); ++i)
    {
        const auto& event = AudioThreadProbe::getEvent (i);

        // The assignment in the subscript is complete before push_back's argument is evaluated
        // (C++17 order), so the offset read there is the located one. The find() keeps an address
        // shared by several stacks from being looked up twice.
        for (int f = 0; f < event.numFrames; ++f)
            if (locations.find (event.frames[f]) == locations.end())
                offsetsByModule[(locations[event.frames[f]] = locate (event.frames[f])).file].push_back (locations[event.frames[f]].offset);
    }

    std::map<std::pair<std::string, std::uintptr_t>, std::string> names;

    for (auto& [file, offsets] : offsetsByModule)
    {
        if (file.empty())
            continue;

        const auto found = symbolise (file, offsets);

        for (size_t i = 0; i < offsets.size(); ++i)
            names[{ file, offsets[i] }] = found[i];
    }

    for (size_t i = 0; i < AudioThreadProbe::getNumEvents(); ++i)
    {
        const auto& event = AudioThreadProbe::getEvent (i);
        Stack stack;
        stack.kind = event.kind;
        stack.tag = event.tag;
        stack.count = event.count;

        for (int f = 0; f < event.numFrames; ++f)
        {
            const auto& location = locations[event.frames[f]];
            Frame frame;
            frame.module = juce::File (location.file).getFileName().toStdString();
            // Modules are compared by file name alone, so the folder given in subjectModule has no
            // effect.
            frame.inSubject = ! location.file.empty() && juce::File (location.file).getFileName().toStdString() == subjectName;
            const auto named = names.find ({ location.file, location.offset });
            frame.function = named != names.end() ? named->second : "?";
            stack.frames.push_back (std::move (frame));
        }

        // Walks from the event outwards and lets the first deciding frame settle it; frames of
        // other modules are passed over.
        for (const auto& frame : stack.frames)
        {
            if (! frame.inSubject)
                continue;

            const auto qualified = qualifiedName (frame.function);

            // Tested before the framework check because a boundary can itself have a framework
            // name: the walk would otherwise step over it and could reach the host's code in the
            // same module. An empty boundary string matches every name, so no stack would be ours.
            if (std::any_of (boundaries.begin(), boundaries.end(),
                             [&] (const std::string& boundary)
                             { return startsWith (qualified, boundary); }))
                break;

            if (! isFrameworkName (qualified))
            {
                stack.ours = true;
                break;
            }
        }

        // Any write counts as a post, whatever its stack; other kinds, such as a lock taken while
        // posting, need one of these names in a frame.
        stack.postsMessage = event.kind == AudioThreadProbe::Kind::write
                             || containsAny (stack.frames, { "postMessageToSystemQueue", "MessageBase::post", "triggerAsyncUpdate" });
        stack.inAttachment = containsAny (stack.frames, { "ParameterAttachment", "SliderAttachment", "ButtonAttachment", "ComboBoxAttachment" });
        report.stacks.push_back (std::move (stack));
    }

    return report;
}

// Adds up the events, not the stacks: two matching stacks seen 3 and 5 times give 8. Any negative
// tag selects all stacks.
template <typename Predicate>
std::uint64_t ProbeReport::total (int tag, Predicate&& predicate) const
{
    std::uint64_t sum = 0;

    for (const auto& stack : stacks)
        if ((tag < 0 || stack.tag == tag) && predicate (stack))
            sum += stack.count;

    return sum;
}

std::uint64_t ProbeReport::count (AudioThreadProbe::Kind kind, int tag) const
{
    return total (tag, [kind] (const Stack& stack)
                  { return stack.kind == kind; });
}

// A semaphore post wakes another thread without waiting (the analysers' wake-up): not counted.
std::uint64_t ProbeReport::countOurs (int tag) const
{
    return total (tag, [] (const Stack& s)
                  { return s.ours && s.kind != AudioThreadProbe::Kind::semaphorePost; });
}

std::uint64_t ProbeReport::countOurWakes (int tag) const
{
    return total (tag, [] (const Stack& s)
                  { return s.ours && s.kind == AudioThreadProbe::Kind::semaphorePost; });
}

// Counts the events made by posting, not the messages: a post that takes one lock and does one
// write adds 2. These events may also be in countOurs().
std::uint64_t ProbeReport::countMessagePosts (int tag) const
{
    return total (tag, [] (const Stack& s)
                  { return s.postsMessage; });
}
std::uint64_t ProbeReport::countInAttachments (int tag) const
{
    return total (tag, [] (const Stack& s)
                  { return s.inAttachment; });
}

// Keeps the order of the probe's table. The tag isn't printed, so with -1 the same stack recorded
// under two tags gives two lines that differ at most in their count.
juce::StringArray ProbeReport::describe (int tag, size_t framesPerStack) const
{
    juce::StringArray lines;

    for (const auto& stack : stacks)
    {
        if (tag >= 0 && stack.tag != tag)
            continue;

        juce::String line;
        line << juce::String ((juce::int64) stack.count).paddedLeft (' ', 7) << " x " << AudioThreadProbe::getName (stack.kind)
             << (stack.ours ? " [OURS]" : "") << (stack.postsMessage ? " [POSTS A MESSAGE]" : "")
             << (stack.inAttachment ? " [IN AN ATTACHMENT]" : "") << ":";

        for (size_t f = 0; f < stack.frames.size() && f < framesPerStack; ++f)
            line << (f == 0 ? " " : " <- ") << qualifiedName (stack.frames[f].function) << " (" << stack.frames[f].module << ")";

        lines.add (line);
    }

    return lines;
}

// Merges stacks that share a function, module and kind into one total, however different their
// outer callers are.
juce::StringArray ProbeReport::summariseTheFrameworks (int tag) const
{
    std::map<std::string, std::uint64_t> totals;

    for (const auto& stack : stacks)
    {
        if (stack.ours || (tag >= 0 && stack.tag != tag))
            continue;

        // The innermost frame of a library that is not the C library's lock itself.
        std::string taker = "?";

        for (const auto& frame : stack.frames)
        {
            const auto qualified = qualifiedName (frame.function);

            // Lock wrappers and unnamed frames are skipped to reach the function that wanted the
            // lock: from pthread_mutex_lock through juce::CriticalSection::enter, the next named
            // frame outwards is reported. If every frame is skipped, the taker stays "?".
            if (qualified.empty() || qualified == "?" || qualified == "??" || startsWith (qualified, "__")
                || startsWith (qualified, "juce::CriticalSection") || startsWith (qualified, "std::mutex")
                || startsWith (qualified, "juce::GenericScopedLock") || startsWith (qualified, "pthread_"))
                continue;

            taker = qualified + " (" + frame.module + ")";
            break;
        }

        totals[taker + ": " + AudioThreadProbe::getName (stack.kind)] += stack.count;
    }

    juce::StringArray lines;

    // The map orders the lines by their text, not by count, so reports of different runs are easy
    // to compare.
    for (const auto& [what, total] : totals)
        lines.add (juce::String (what) + " x " + juce::String ((juce::int64) total));

    return lines;
}
