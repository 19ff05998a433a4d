/*
 * Steps through a command line it refers to but does not own, so the list must outlive the cursor.
 * next() has to return true before a value is taken: it sets the current option and cuts off an
 * inline value. A take call then uses that value or the argument after the option, and moves past
 * the latter so that next() does not take it for an option.
 */
#include "tools/ArgumentCursor.h"

ArgumentCursor::ArgumentCursor (const std::vector<std::string>& argumentsToWalk)
    : arguments (argumentsToWalk)
{
}

bool ArgumentCursor::next()
{
    if (nextIndex >= arguments.size())
        return false;

    current = nextIndex++;
    option = arguments[current];
    inlineValue.clear();
    hasInlineValue = false;

    // "--option=value" is the same as "--option value".
    if (option.rfind ("--", 0) == 0 && option.find ('=') != std::string::npos)
    {
        // Only the first '=' splits: "--output=a=b.wav" gives "--output" and "a=b.wav". The value
        // is cut out before option is shortened.
        inlineValue = option.substr (option.find ('=') + 1);
        option = option.substr (0, option.find ('='));
        hasInlineValue = true;
    }

    name = juce::String (FilePath::toDisplayString (option));
    return true;
}

juce::String ArgumentCursor::getQuotedArgument() const
{
    return inQuotes (arguments[current]);
}

juce::Result ArgumentCursor::takeBytes (std::string& out)
{
    if (hasInlineValue)
    {
        out = inlineValue;
    }
    else if (nextIndex < arguments.size())
    {
        // "-o --list" is a forgotten file name, not a file called "--list"; such a name can
        // still be given as "./--list" or "--output=--list".
        const auto& following = arguments[nextIndex];

        // A lone "-" has one character and passes as a value.
        if (following.size() > 1 && following.front() == '-')
            return needsValue ("; got the option " + inQuotes (following) + " (a value that starts with '-' goes as " + name + "=VALUE)");

        out = arguments[nextIndex++];
    }
    else
    {
        return needsValue();
    }

    // Catches "--option=" as well as an empty argument.
    if (out.empty())
        return needsValue();

    return juce::Result::ok();
}

juce::Result ArgumentCursor::takeText (juce::String& out)
{
    std::string bytes;
    auto result = takeBytes (bytes);

    // The bytes are checked before the conversion, and out keeps its old value on failure.
    if (result.wasOk() && ! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return juce::Result::fail (name + " " + inQuotes (bytes) + " is not valid UTF-8 text");

    if (result.wasOk())
        out = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    return result;
}

juce::Result ArgumentCursor::takeFile (FilePath& out)
{
    std::string bytes;
    auto result = takeBytes (bytes);

    if (result.wasOk())
        out = FilePath::fromArgument (bytes);

    return result;
}

juce::Result ArgumentCursor::takeFlag (bool& out)
{
    if (hasInlineValue)
        return juce::Result::fail (name + " takes no value; got " + getQuotedArgument());

    out = true;
    return juce::Result::ok();
}

juce::String ArgumentCursor::inQuotes (const std::string& bytes)
{
    return "'" + FilePath::toDisplayString (bytes) + "'";
}

juce::Result ArgumentCursor::needsValue (const juce::String& why) const
{
    return juce::Result::fail (name + " needs a value" + why);
}
