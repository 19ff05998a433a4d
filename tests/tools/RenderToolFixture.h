#pragma once

// sonavex-render run as a user runs it, as a child process with its stdout and stderr captured
// apart, in a private temporary folder (its TMPDIR too, so that files it leaves behind show).

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

#include "HostingTestSupport.h"

struct ToolRun
{
    int exitCode = -1;       // 128 + the signal for a child a signal ended
    juce::String out, err;
};

class RenderToolFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate);
    static void write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& buffer,
                       double rate, int bits = 24);
    static std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file);
    static juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader);

    struct Launch
    {
        std::string workingFolder;        // empty: the test's own
        std::string programName;          // argv[0] looked up on PATH (the tool's folder); empty: the full path
    };

    // Starts the tool; the caller waits for it (finish) or signals it. "@in" and "@out" in an
    // argument stand for the input and output folders; every other byte is passed as it is.
    pid_t start (const std::vector<std::string>& arguments, const Launch& launch = {}) const;
    ToolRun finish (pid_t pid) const;

    ToolRun run (const std::vector<std::string>& arguments, const Launch& launch = {}) const;
    ToolRun runStrings (const juce::StringArray& arguments) const;

    // Every entry of a folder, hidden ones included: that is where an unfinished render would sit.
    static juce::StringArray entriesOf (const juce::File& folder);
    juce::StringArray outputFiles() const { return entriesOf (outputs); }

    // The test fails unless the run was refused as it should be: the exit code, one line on
    // stderr that names the reason, nothing on stdout, no file in the output or temporary folder.
    void expectRefused (const ToolRun& result, int exitCode, const juce::String& message) const;

    static juce::File getTool();

    juce::File folder, inputs, outputs, temporary;
};
