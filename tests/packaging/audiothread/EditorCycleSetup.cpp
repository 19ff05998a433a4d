/*
 * Brings up the display, points DISPLAY at it, interns the atoms and checks the probe, in that
 * order because the atoms need a running server. The first failure ends it with the reason.
 */
#include "EditorCycleSetup.h"

#include <cstdlib>

#include "AudioThreadProbe.h"

bool EditorCycleSetup::prepare (std::string& problem)
{
    if (! display.start())
    {
        problem = "no virtual display: " + display.getProblem();
        return false;
    }

    ::setenv ("DISPLAY", display.getDisplayName().c_str(), 1);

    if (! atoms.intern (display.getDisplayName()))
    {
        problem = "no X server on " + display.getDisplayName();
        return false;
    }

    if (! AudioThreadProbe::isInterposing())
    {
        problem = "the probe does not stand in front of the C library's locks";
        return false;
    }

    return true;
}
