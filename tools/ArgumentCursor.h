#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

#include "tools/FilePath.h"

// Walks a command line one option at a time and takes each option's value, from the option
// itself ("--option=value") or from the argument after it ("--option value"). The arguments are
// the bytes the system passed: file names need not be UTF-8, texts must be.
class ArgumentCursor
{
public:
    explicit ArgumentCursor (const std::vector<std::string>& arguments);

    // Moves to the next option; false after the last.
    bool next();

    // The option without its inline value, e.g. "--output" of "--output=out.wav".
    const std::string& getOption() const noexcept { return option; }

    // The whole argument as given, quoted for a message.
    juce::String getQuotedArgument() const;

    // Each fails, naming the option, when there is no value, or an empty one. A value that
    // starts with '-' has to be given inline: "-o --list" is a forgotten file name.
    juce::Result takeBytes (std::string& out);
    juce::Result takeText (juce::String& out);
    juce::Result takeFile (FilePath& out);

    // An option without a value: sets `out`, and fails when given one.
    juce::Result takeFlag (bool& out);

    static juce::String inQuotes (const std::string& bytes);

private:
    juce::Result needsValue (const juce::String& why = {}) const;

    const std::vector<std::string>& arguments;
    size_t nextIndex = 0, current = 0;
    std::string option, inlineValue;
    bool hasInlineValue = false;
    juce::String name;
};
