// The Standalone app as a user starts it: on a display without a window manager and on a
// machine without audio hardware, it shows its window with the editor, and it ends when the
// window is closed or the process is interrupted.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>

#include "ChildProcess.h"

namespace
{
    struct FoundWindow
    {
        Window window = 0;
        int width = 0, height = 0;
        std::vector<std::pair<int, int>> childSizes;
    };

    bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return true;
    }
}

class Standalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display (DISPLAY: the fixture's Xvfb)";

        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }); // windows may vanish while we look

        // A home of its own: the app keeps its audio settings there.
        char pattern[] = "/tmp/sonavex-standalone-XXXXXX";
        home = ::mkdtemp (pattern);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);

        if (! home.empty())
            std::filesystem::remove_all (home);
    }

    std::unique_ptr<ChildProcess> start()
    {
        // No audio hardware: ALSA finds no card (and there is no sound server), so the app opens
        // no device and must still come up.
        return std::make_unique<ChildProcess> (SONAVEX_STANDALONE_APP,
                                               std::vector<std::pair<std::string, std::string>> { { "HOME", home } });
    }

    /** WM_NAME whatever its encoding (JUCE writes it as UTF8_STRING, which XFetchName skips). */
    std::optional<std::string> windowName (Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType,
                                &type, &format, &count, &remaining, &data) != Success || data == nullptr)
            return std::nullopt;

        std::string name (reinterpret_cast<const char*> (data), count);
        XFree (data);
        return name;
    }

    /** The mapped top-level window named "Sonavex", if there is one. */
    std::optional<FoundWindow> findAppWindow()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return std::nullopt;

        std::optional<FoundWindow> found;

        for (unsigned int i = 0; i < count && ! found; ++i)
        {
            XWindowAttributes attributes {};

            if (const auto name = windowName (children[i]))
            {
                if (*name == "Sonavex"
                    && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable)
                {
                    found = FoundWindow { children[i], attributes.width, attributes.height, {} };

                    Window r = 0, p = 0, *inner = nullptr;
                    unsigned int innerCount = 0;

                    if (XQueryTree (display, children[i], &r, &p, &inner, &innerCount) != 0)
                    {
                        for (unsigned int j = 0; j < innerCount; ++j)
                        {
                            XWindowAttributes innerAttributes {};

                            if (XGetWindowAttributes (display, inner[j], &innerAttributes) != 0)
                                found->childSizes.emplace_back (innerAttributes.width, innerAttributes.height);
                        }

                        if (inner != nullptr)
                            XFree (inner);
                    }
                }
            }
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    /** The app's window once the editor, at its default size, is inside it. */
    std::optional<FoundWindow> waitForAppWindow()
    {
        std::optional<FoundWindow> found;
        const auto hasEditor = [&]
        {
            found = findAppWindow();
            return found.has_value()
                && std::find (found->childSizes.begin(), found->childSizes.end(), std::make_pair (900, 500)) != found->childSizes.end();
        };

        return waitFor (hasEditor, std::chrono::seconds (30)) ? found : std::nullopt;
    }

    /** True once the 12 x 12 pixels around (x, y) of the window are not all of one colour. */
    bool waitForDrawing (Window window, int x, int y)
    {
        const auto drawn = [&]
        {
            auto* image = XGetImage (display, window, x - 6, y - 6, 12, 12, AllPlanes, ZPixmap);

            if (image == nullptr)
                return false;

            const auto first = XGetPixel (image, 0, 0);
            bool varies = false;

            for (int row = 0; row < 12 && ! varies; ++row)
                for (int column = 0; column < 12 && ! varies; ++column)
                    varies = XGetPixel (image, column, row) != first;

            XDestroyImage (image);
            return varies;
        };

        return waitFor (drawn, std::chrono::seconds (20));
    }

    /** The top-level window under the pointer. */
    Window windowUnderPointer()
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        return child;
    }

    /** A click of the real pointer, as the user makes it; false if the pointer did not come to
        rest over the window. */
    bool clickAt (Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (50)); // as a hand would: over it, then press

        if (windowUnderPointer() != window)
            return false;

        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
        return true;
    }

    Display* display = nullptr;
    std::string home;
};

TEST_F (Standalone, ShowsTheEditorInItsWindowAndQuitsWithItsCloseButton)
{
    auto app = start();
    const auto window = waitForAppWindow();
    ASSERT_TRUE (window.has_value()) << "no window named Sonavex with the editor inside appeared";
    EXPECT_TRUE (app->isRunning());
    EXPECT_GE (window->width, 900);
    EXPECT_GE (window->height, 500);

    // JUCE's standalone window draws its own title bar (and asks for no window-manager frame);
    // its close button sits at the right end of it. A hand aims at the button once it is drawn.
    // In the app's first moments JUCE now and then misses a click (about one start in fifteen
    // here, whatever is drawn); a user then clicks again, and so does this test, a few times.
    const int closeX = window->width - 18, closeY = 16;
    ASSERT_TRUE (waitForDrawing (window->window, closeX, closeY)) << "the close button was never drawn";

    std::optional<int> status;

    for (int click = 0; click < 3 && ! status; ++click)
    {
        if (! findAppWindow().has_value())
        {
            // The window has gone: the app is on its way out.
            status = app->waitForExit (std::chrono::seconds (20));
            ASSERT_TRUE (status.has_value()) << "still running long after its window closed";
            break;
        }

        ASSERT_TRUE (clickAt (window->window, closeX, closeY)) << "another window lies over the close button";
        status = app->waitForExit (std::chrono::seconds (5));
    }

    ASSERT_TRUE (status.has_value()) << "still running after three clicks of the close button";
    ASSERT_TRUE (WIFEXITED (*status));
    EXPECT_EQ (WEXITSTATUS (*status), 0);
    EXPECT_FALSE (findAppWindow().has_value());
}

TEST_F (Standalone, EndsOnInterruptAndOnTermination)
{
    // SIGINT is JUCE's "keyboard break": the app quits normally. JUCE 7.0.5 installs no handler
    // for SIGTERM, so the signal's default action ends the process at once.
    struct Case { int signalNumber; bool exitsNormally; };

    for (const auto& c : { Case { SIGINT, true }, Case { SIGTERM, false } })
    {
        SCOPED_TRACE (strsignal (c.signalNumber));
        auto app = start();
        ASSERT_TRUE (waitForAppWindow().has_value());

        app->sendSignal (c.signalNumber);
        const auto status = app->waitForExit (std::chrono::seconds (20));
        ASSERT_TRUE (status.has_value()) << "still running after the signal";

        if (c.exitsNormally)
        {
            ASSERT_TRUE (WIFEXITED (*status));
            EXPECT_EQ (WEXITSTATUS (*status), 0);
        }
        else
        {
            ASSERT_TRUE (WIFSIGNALED (*status));
            EXPECT_EQ (WTERMSIG (*status), c.signalNumber);
        }
    }
}
