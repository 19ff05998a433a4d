#pragma once

#include <juce_core/juce_core.h>

// A one-line progress bar on stderr, redrawn in place. It draws only when stderr is a terminal,
// so pipes, logs and tests see nothing of it; clear() removes it before other output follows.
class ProgressBar
{
public:
    explicit ProgressBar (const juce::String& label, bool enabled);
    ~ProgressBar();

    static bool isTerminal();

    void update (double fraction);
    void clear();

private:
    juce::String label;
    bool enabled;
    int lastPercent = -1;
};
