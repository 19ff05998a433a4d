#pragma once

#include <juce_core/juce_core.h>

// A juce::OutputStream onto an open file descriptor it does not own (seekable: JUCE's WAV
// writer goes back to fill in its header). A failed write is remembered for hasFailed().
class FileDescriptorOutputStream : public juce::OutputStream
{
public:
    explicit FileDescriptorOutputStream (int fd) noexcept : descriptor (fd) {}

    bool hasFailed() const noexcept { return failed; }

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    int descriptor;
    juce::int64 position = 0;
    bool failed = false;
};
