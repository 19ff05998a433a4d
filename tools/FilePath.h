#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <string>
#include <sys/stat.h>

// A file name as Linux knows it: the bytes of the command line, which need not be UTF-8 (a
// Latin-1 "Voil\xe0.wav" is a valid name). The tool opens, checks, creates and renames files
// through these bytes; a juce::String holds only the form shown in messages, and a juce::File
// is made only for names that are valid UTF-8.
class FilePath
{
public:
    FilePath() = default;

    // An argument as given; a relative name is taken from the current working directory.
    static FilePath fromArgument (const std::string& bytes);
    static FilePath fromFile (const juce::File& file);

    bool isEmpty() const noexcept                         { return path.empty(); }
    const std::string& getBytes() const noexcept          { return path; }
    const char* c_str() const noexcept                    { return path.c_str(); }

    bool isUtf8() const;

    // Only for names that are valid UTF-8 (isUtf8).
    juce::File toFile() const;

    // The name for messages: valid UTF-8 as it is, every other byte as \xNN.
    juce::String toDisplayString() const;
    static juce::String toDisplayString (const std::string& bytes);

    FilePath getParent() const;
    std::string getFileName() const;
    FilePath getSibling (const std::string& name) const;

    // The file a symbolic link leads to, the path itself when it is none or leads nowhere.
    FilePath resolveLinks() const;

    // stat() of what the path names (links followed); nothing when it does not exist.
    std::optional<struct stat> getStatus() const;

    bool operator== (const FilePath& other) const noexcept { return path == other.path; }
    bool operator!= (const FilePath& other) const noexcept { return path != other.path; }

private:
    explicit FilePath (std::string bytes) : path (std::move (bytes)) {}

    std::string path;   // absolute
};

// The same file on disk: device and inode, whatever the names or links that lead to it.
inline bool isSameFile (const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
