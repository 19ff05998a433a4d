#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AudioThreadProbe.h"

// What AudioThreadProbe saw, with names: every distinct call stack symbolised (addr2line on the
// module each frame lies in) and judged by whose code made the call.
//
// "Our code" is a function of the plug-in's own sources: a frame in the given module whose
// qualified name lies outside JUCE's, the VST3 SDK's and the C++ library's namespaces. A stack
// counts as ours when such a frame lies between the event and the first frame named by one of
// the given boundaries (the framework's entry into our code, such as JUCE's VST3 process()):
// what lies outside the boundary is the host calling in, not what made the call.
class ProbeReport
{
public:
    struct Frame
    {
        std::string function;   // demangled, or "?"
        std::string module;     // file name of the module
        bool inSubject = false; // in the module under test
    };

    struct Stack
    {
        AudioThreadProbe::Kind kind;
        int tag = 0;
        std::uint64_t count = 0;
        std::vector<Frame> frames; // innermost first, the probe's own frames left out
        bool ours = false;         // made by our code
        bool postsMessage = false; // part of posting to JUCE's message queue
        bool inAttachment = false; // inside one of JUCE's parameter attachments
    };

    /** Reads the probe's table. `subjectModule` is the plug-in module (or the program that links
        the plug-in's code), `boundaries` the qualified-name prefixes where our code is entered. */
    static ProbeReport collect (const std::string& subjectModule, std::vector<std::string> boundaries);

    const std::vector<Stack>& getStacks() const noexcept { return stacks; }

    // Totals over the stacks with the given tag (AudioThreadProbe::arm), or over all for -1.
    std::uint64_t count (AudioThreadProbe::Kind kind, int tag = -1) const;
    /** Our code's locks, waits, futex calls and writes. */
    std::uint64_t countOurs (int tag = -1) const;
    /** Our code's semaphore posts: wakes of other threads, which do not wait. */
    std::uint64_t countOurWakes (int tag = -1) const;
    std::uint64_t countMessagePosts (int tag = -1) const;
    std::uint64_t countInAttachments (int tag = -1) const;

    /** One line per distinct stack: count, kind, owner and the innermost frames that name it. */
    juce::StringArray describe (int tag = -1, size_t framesPerStack = 6) const;

    /** The framework function that made each event that is not ours, with counts:
        "juce::AudioProcessorParameter::sendValueChangedMessageToListeners (Sonavex.so): mutex lock x 1200". */
    juce::StringArray summariseTheFrameworks (int tag = -1) const;

    /** The function's qualified name: no return type, template arguments kept, no parameters. */
    static std::string qualifiedName (const std::string& demangled);
    static bool isFrameworkName (const std::string& qualified);

private:
    template <typename Predicate>
    std::uint64_t total (int tag, Predicate&& predicate) const;

    std::vector<Stack> stacks;
};
