#pragma once

#include <string>

#include "WindowManagerAtoms.h"
#include "XvfbServer.h"

// What a program that runs EditorCycleRun needs before JUCE starts: a private Xvfb for the editor
// windows (DISPLAY set to it, with the window-manager atoms a bare server lacks) and the
// audio-thread probe in front of the C library's locks.
class EditorCycleSetup
{
public:
    /** False, with the reason in `problem`, when either is missing. */
    bool prepare (std::string& problem);

private:
    XvfbServer display;
    WindowManagerAtoms atoms;
};
