/*
 * Draws a labelled bar on stderr by rewriting one line, and erases it on clear() or destruction;
 * lastPercent records what is on screen, with -1 for nothing.
 */
#include "tools/ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace
{
    constexpr int barWidth = 40;
}

ProgressBar::ProgressBar (const juce::String& labelIn, bool enabledIn)
    : label (labelIn), enabled (enabledIn)
{
}

ProgressBar::~ProgressBar()
{
    clear();
}

bool ProgressBar::isTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;

    const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

    // Rendering may report far more often than the percentage moves, so equal values draw nothing.
    if (percent == lastPercent)
        return;

    lastPercent = percent;
    // Integer division rounds down: 50% fills 20 of the 40 places, 99% fills 39.
    const auto filled = percent * barWidth / 100;
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled);
    std::fprintf (stderr, "\r%s [%s] %3d%%", label.toRawUTF8(), bar.toRawUTF8(), percent);
    std::fflush (stderr);
}

void ProgressBar::clear()
{
    // With nothing drawn there is nothing to erase, so the destructor is silent after an explicit
    // clear().
    if (! enabled || lastPercent < 0)
        return;

    // Carriage return, erase the line: the next message starts on a clean line.
    std::fprintf (stderr, "\r\033[K");
    std::fflush (stderr);
    lastPercent = -1;
}
