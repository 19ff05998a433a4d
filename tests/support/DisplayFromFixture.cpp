// ctest fixes a test's environment when the tree is configured, before the fixture's Xvfb (see
// xvfb-display.sh) has chosen its display: the test names the fixture's state file in
// SONAVEX_DISPLAY_FILE instead, and this sets DISPLAY from it before any test connects. A file
// that cannot be read leaves DISPLAY unset, so that the tests needing a display fail.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
    const bool displayFromFixture = []
    {
        const auto* file = std::getenv ("SONAVEX_DISPLAY_FILE");

        if (file == nullptr)
            return false;

        ::unsetenv ("DISPLAY");
        std::ifstream state (file);
        std::string name;

        if (! std::getline (state, name) || name.size() < 2 || name[0] != ':')
        {
            std::fprintf (stderr, "no display: the fixture's state file %s names none\n", file);
            return false;
        }

        ::setenv ("DISPLAY", name.c_str(), 1);
        return true;
    }();
}
