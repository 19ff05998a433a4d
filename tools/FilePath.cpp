#include "tools/FilePath.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

FilePath FilePath::fromArgument (const std::string& bytes)
{
    if (bytes.empty() || bytes.front() == '/')
        return FilePath (bytes);

    // getcwd gives the working folder's own bytes, which a juce::String could not carry.
    std::string folder (PATH_MAX, '\0');

    if (::getcwd (folder.data(), folder.size()) == nullptr)
        return FilePath (bytes);

    folder.resize (std::char_traits<char>::length (folder.c_str()));
    return FilePath (folder == "/" ? "/" + bytes : folder + "/" + bytes);
}

FilePath FilePath::fromFile (const juce::File& file)
{
    return FilePath (file.getFullPathName().toStdString());
}

bool FilePath::isUtf8() const
{
    return juce::CharPointer_UTF8::isValidString (path.data(), (int) path.size());
}

juce::File FilePath::toFile() const
{
    jassert (isUtf8());
    return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
}

juce::String FilePath::toDisplayString() const
{
    return toDisplayString (path);
}

juce::String FilePath::toDisplayString (const std::string& bytes)
{
    if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    // Byte by byte: runs of ASCII as they are, everything else escaped. Multi-byte characters
    // that are valid would need a decoder here; a name that mixes them with invalid bytes shows
    // all its high bytes escaped, which is still the exact name.
    juce::String shown;

    for (const auto byte : bytes)
    {
        const auto value = (unsigned char) byte;

        if (value >= 0x20 && value < 0x7f)
            shown << juce::String::charToString ((juce::juce_wchar) value);
        else
            shown << "\\x" << juce::String::toHexString ((int) value).paddedLeft ('0', 2);
    }

    return shown;
}

FilePath FilePath::getParent() const
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos || slash == 0)
        return FilePath ("/");

    return FilePath (path.substr (0, slash));
}

std::string FilePath::getFileName() const
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

FilePath FilePath::getSibling (const std::string& name) const
{
    const auto parent = getParent().path;
    return FilePath (parent == "/" ? "/" + name : parent + "/" + name);
}

FilePath FilePath::resolveLinks() const
{
    struct stat status {};

    if (::lstat (path.c_str(), &status) != 0 || ! S_ISLNK (status.st_mode))
        return *this;

    char* resolved = ::realpath (path.c_str(), nullptr);

    if (resolved == nullptr)
        return *this;

    FilePath result { std::string (resolved) };
    std::free (resolved);
    return result;
}

std::optional<struct stat> FilePath::getStatus() const
{
    struct stat status {};

    if (path.empty() || ::stat (path.c_str(), &status) != 0)
        return std::nullopt;

    return status;
}
