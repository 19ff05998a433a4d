// The editor on a screen: a private Xvfb with Mesa's software OpenGL. The environment below
// starts the server on a display it chooses before JUCE connects (SONAVEX_EDITOR_TEST_DISPLAY
// names a running server to use instead, e.g. to watch the tests); every test fails when there
// is no display.

#include "editor/FrameCopySampling.h"
#include "tests/editor/EditorFixture.h"
#include "WindowManagerAtoms.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    juce::String displayName;   // set once the display is up
    juce::String xvfbProblem;   // empty when the display is up

    juce::String findProgram (const juce::String& name)
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", {}))
            if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
                return juce::File (folder).getChildFile (name).getFullPathName();

        return {};
    }

    bool waitFor (const std::function<bool()>& done, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    // Starts a program with `environment` (NAME=value entries) added to ours; 0 on failure.
    pid_t spawn (const juce::StringArray& command, const juce::StringArray& environment = {})
    {
        std::vector<std::string> strings;

        for (const auto& argument : command)
            strings.push_back (argument.toStdString());

        const auto numArguments = strings.size();

        for (const auto& entry : environment)
            strings.push_back (entry.toStdString());

        const auto isOverridden = [&environment] (const juce::String& entry)
        {
            const auto name = entry.upToFirstOccurrenceOf ("=", true, false);
            return std::any_of (environment.begin(), environment.end(),
                                [&name] (const juce::String& e) { return e.startsWith (name); });
        };

        for (auto** e = environ; *e != nullptr; ++e)
            if (! isOverridden (*e))
                strings.push_back (*e);

        std::vector<char*> arguments, variables;

        for (size_t i = 0; i < strings.size(); ++i)
            (i < numArguments ? arguments : variables).push_back (strings[i].data());

        arguments.push_back (nullptr);
        variables.push_back (nullptr);

        pid_t pid = 0;
        return posix_spawn (&pid, arguments[0], nullptr, nullptr, arguments.data(), variables.data()) == 0 ? pid : 0;
    }

    void terminate (pid_t pid)
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    class XvfbEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            if (const auto* chosen = std::getenv ("SONAVEX_EDITOR_TEST_DISPLAY"))
                displayName = chosen;
            else if (server.start())
                displayName = server.getDisplayName();
            else
            {
                xvfbProblem = server.getProblem();
                return;
            }

            if (! atoms.intern (displayName.toStdString()))
            {
                xvfbProblem = "no X server on " + displayName;
                return;
            }

            setenv ("DISPLAY", displayName.toRawUTF8(), 1);
        }

        void TearDown() override
        {
            atoms.release();
            server.stop();
        }

    private:
        XvfbServer server;
        WindowManagerAtoms atoms;
    };

    [[maybe_unused]] auto* const xvfbEnvironment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment());

    // Runs a tool and returns what it printed; a tool still running after `timeoutMs` is killed
    // (xwininfo, given no valid window, waits for a click that never comes).
    juce::String run (const juce::StringArray& command, int timeoutMs = 10000)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return {};

        if (! process.waitForProcessToFinish (timeoutMs))
        {
            process.kill();
            return {};
        }

        return process.readAllProcessOutput();
    }

    int colourDistance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
             + std::abs (a.getBlue() - b.getBlue());
    }

    // The best match for `colour` within `radius` pixels of a point.
    int nearestColourDistance (const juce::Image& image, juce::Point<int> centre, int radius, juce::Colour colour)
    {
        auto best = 3 * 255;

        for (int y = centre.y - radius; y <= centre.y + radius; ++y)
            for (int x = centre.x - radius; x <= centre.x + radius; ++x)
                if (image.getBounds().contains (x, y))
                    best = juce::jmin (best, colourDistance (image.getPixelAt (x, y), colour));

        return best;
    }
}

class EditorDisplayTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xvfbProblem.isEmpty()) << "no display: " << xvfbProblem.toStdString();
    }

    Editor& openEditorOnScreen()
    {
        // The pointer away from where the editor goes, so that no tooltip window shows up.
        juce::Desktop::setMousePosition ({ 1599, 999 });
        auto& e = openEditor();
        e.setTopLeftPosition (40, 40);
        e.addToDesktop (0);
        e.setVisible (true);
        return e;
    }
};

TEST_F (EditorDisplayTest, OpenGLContextAttachesOnScreenAndRendersWithMesa)
{
    auto& e = openEditorOnScreen();
    auto& context = e.getOpenGLContext();

    ASSERT_TRUE (pumpUntil ([&] { return context.isAttached() && context.getRawContext() != nullptr; }, 10000));
    EXPECT_EQ (context.getTargetComponent(), &e);

    std::atomic<bool> asked { false };
    juce::String renderer;
    context.executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        if (const auto* text = juce::gl::glGetString (juce::gl::GL_RENDERER))
            renderer = reinterpret_cast<const char*> (text);

        asked = true;
    }, false);

    ASSERT_TRUE (pumpUntil ([&] { return asked.load(); }, 10000));
    EXPECT_FALSE (renderer.isEmpty()) << "a GL renderer answered";
    std::cout << "[ info     ] GL renderer: " << renderer << std::endl;

    closeEditor();
}

// The context copies its frame buffer onto the window on every frame; at one texel per pixel,
// nearest sampling gives the same pixels at a quarter of the software rasteriser's texel fetches.
TEST_F (EditorDisplayTest, TheContextsFrameBufferIsCopiedWithNearestTexels)
{
    using namespace juce::gl;
    auto& e = openEditorOnScreen();
    auto& context = e.getOpenGLContext();
    ASSERT_TRUE (pumpUntil ([&] { return context.getRawContext() != nullptr; }, 10000));
    pumpMessages (300);

    // The helper on a frame buffer of its own: that buffer's texture, nothing else, and the unit's
    // binding as it was; on the window's own buffer it does nothing.
    struct Outcome
    {
        GLint minFilter = 0, magFilter = 0, otherMinFilter = 0, bindingAfter = -1;
        GLenum errorOnWindowBuffer = GL_NO_ERROR;
        std::atomic<bool> done { false }; // set last, on the GL thread: it publishes the rest
    } own;

    context.executeOnGLThread ([&] (juce::OpenGLContext& c)
    {
        juce::OpenGLFrameBuffer target, other;
        target.initialise (c, 64, 32);
        other.initialise (c, 64, 32);

        glBindTexture (GL_TEXTURE_2D, other.getTextureID());
        target.makeCurrentRenderingTarget();
        FrameCopySampling::useNearestTexels (c);
        glGetIntegerv (GL_TEXTURE_BINDING_2D, &own.bindingAfter);
        target.releaseAsRenderingTarget();

        glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &own.otherMinFilter);
        glBindTexture (GL_TEXTURE_2D, target.getTextureID());
        glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &own.minFilter);
        glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &own.magFilter);
        glBindTexture (GL_TEXTURE_2D, 0);

        while (glGetError() != GL_NO_ERROR) {}
        FrameCopySampling::useNearestTexels (c);
        own.errorOnWindowBuffer = glGetError();
        own.done = true;
    }, false);

    ASSERT_TRUE (pumpUntil ([&] { return own.done.load(); }, 10000));
    EXPECT_EQ (own.minFilter, (GLint) GL_NEAREST);
    EXPECT_EQ (own.magFilter, (GLint) GL_NEAREST);
    EXPECT_EQ (own.otherMinFilter, (GLint) GL_LINEAR) << "only the bound buffer's texture changes";
    EXPECT_NE (own.bindingAfter, 0);
    EXPECT_EQ (own.errorOnWindowBuffer, (GLenum) GL_NO_ERROR);

    // The editor's own frame buffer: the context's texture of the window's size samples nearest
    // texels once the editor has painted (texture names are small integers; look at the first ones).
    std::atomic<int> windowSized { 0 }, nearest { 0 };
    std::atomic<bool> looked { false };
    const auto width = e.getWidth(), height = e.getHeight();

    context.executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        GLint bound = 0;
        glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);

        for (GLuint name = 1; name < 256; ++name)
        {
            if (! glIsTexture (name))
                continue;

            GLint w = 0, h = 0, minFilter = 0, magFilter = 0;
            glBindTexture (GL_TEXTURE_2D, name);
            glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);

            if (w == width && h == height)
            {
                glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
                glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
                ++windowSized;
                nearest += (minFilter == GL_NEAREST && magFilter == GL_NEAREST) ? 1 : 0;
            }
        }

        glBindTexture (GL_TEXTURE_2D, (GLuint) bound);
        looked = true;
    }, false);

    ASSERT_TRUE (pumpUntil ([&] { return looked.load(); }, 10000));
    EXPECT_GE (windowSized.load(), 1) << "the context's frame buffer of " << width << " x " << height;
    EXPECT_EQ (nearest.load(), windowSized.load());

    closeEditor();
}

TEST_F (EditorDisplayTest, OpenAndCloseOnScreenWithTheContextRunning)
{
    // scripts/editor-leak-check.sh runs many more cycles under valgrind.
    const auto* cyclesText = std::getenv ("SONAVEX_EDITOR_CYCLES");
    const auto cycles = cyclesText != nullptr && std::atoi (cyclesText) > 0 ? std::atoi (cyclesText) : 5;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto& e = openEditorOnScreen();
        ASSERT_TRUE (pumpUntil ([&] { return e.getOpenGLContext().getRawContext() != nullptr; }, 10000)) << "cycle " << cycle;
        pumpMessages (30);
        closeEditor();
        pumpMessages (5);
    }
}

TEST_F (EditorDisplayTest, ClosingTheEditorWithTheFilterTypeMenuOpenChangesNothing)
{
    auto& e = openEditorOnScreen();
    ASSERT_TRUE (pumpUntil ([&] { return e.isShowing(); }));
    pumpMessages (50);

    auto typesNow = [this]
    {
        juce::Array<int> types;

        for (size_t i = 0; i < processor->getNumBands(); ++i)
            types.add (processor->getBand (i)->type);

        return types;
    };

    const auto typesBefore = typesNow();
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    // A right click on band 3's column (1 kHz) in the middle of the plot.
    const auto plot = e.getPlotArea().toFloat();
    const juce::Point<float> position { plot.getX() + ResponsePlot::frequencyToX (1000.0f) * plot.getWidth(), plot.getCentreY() };
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), position,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &e, &e, now, position, now, 1, false);
    e.getResponsePlot().mouseDown (rightClick.getEventRelativeTo (&e.getResponsePlot()));

    ASSERT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }, 2000))
        << "the plot shows no filter-type menu on a right click";

    closeEditor();
    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() < windowsBefore; }, 5000))
        << "the menu closed with the editor";
    pumpMessages (50);

    EXPECT_EQ (typesNow(), typesBefore);
}

// As a user: the Standalone's window, captured from the screen.
TEST_F (EditorDisplayTest, DestroyingEditorAndProcessorWithTheTypeMenuShowingWhileAudioPlays)
{
    processor->prepareToPlay (48000.0, 256);

    // A host's audio thread keeps the analysers busy until the host stops it for the teardown.
    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (playing)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            {
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (buffer, midi);
            }

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    auto& e = openEditorOnScreen();
    ASSERT_TRUE (pumpUntil ([&] { return e.isShowing() && processor->checkAnalysersForNewData(); }, 10000));

    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    const auto plot = e.getPlotArea().toFloat();
    const juce::Point<float> position { plot.getX() + ResponsePlot::frequencyToX (1000.0f) * plot.getWidth(), plot.getCentreY() };
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), position,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &e, &e, now, position, now, 1, false);
    e.getResponsePlot().mouseDown (rightClick.getEventRelativeTo (&e.getResponsePlot()));
    const auto menuShows = pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }, 2000);

    // The host's teardown: audio stops, the window closes, the plug-in goes, all before the
    // message loop runs again, so the menu's dismissal is delivered after both are gone.
    playing = false;
    audio.join();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    closeEditor();
    processor.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_LT (took, 900.0) << "the analyser threads held up the teardown";
    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() < windowsBefore; }, 5000));
    pumpMessages (100);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (menuShows) << "the plot showed no filter-type menu on a right click; the teardown ran without it";
}

TEST_F (EditorDisplayTest, StandaloneShowsTheEditorThroughOpenGL)
{
    const juce::File standalone { SONAVEX_STANDALONE_PATH };
    ASSERT_TRUE (standalone.existsAsFile()) << standalone.getFullPathName();
    const auto xdotool = findProgram ("xdotool");
    const auto xwininfo = findProgram ("xwininfo");
    const auto import = findProgram ("import");

    ASSERT_FALSE (xdotool.isEmpty() || xwininfo.isEmpty() || import.isEmpty())
        << "needs xdotool, xwininfo and ImageMagick's import (scripts/install-deps.sh installs them)";

    // The pointer away from the window, so that no tooltip covers it.
    run ({ xdotool, "mousemove", "1599", "999" });

    // A settings folder of its own, so that the Standalone opens with a new processor's state
    // (it keeps the plug-in's state, editor size included, in the user's settings).
    const auto home = juce::File::createTempFile ("sonavex-standalone-home");
    home.createDirectory();

    const auto app = spawn ({ standalone.getFullPathName() }, { "HOME=" + home.getFullPathName() });
    ASSERT_GT (app, 0);

    // The editor's OpenGL context renders into an X child window of the editor's size inside the
    // Standalone's window.
    juce::Rectangle<int> glWindow;
    const auto found = waitFor ([&]
    {
        for (const auto& window : juce::StringArray::fromLines (run ({ xdotool, "search", "--pid", juce::String (app), "--name", "Sonavex" })))
        {
            // Only window IDs: the output may also carry X errors about windows that went away.
            if (window.trim().isEmpty() || ! window.trim().containsOnly ("0123456789"))
                continue;

            // A child line reads: 0x... (has no name): ()  900x500+4+60  +353+281
            for (const auto& line : juce::StringArray::fromLines (run ({ xwininfo, "-id", window.trim(), "-children" })))
            {
                if (line.contains ("900x500+"))
                {
                    const auto absolute = line.fromLastOccurrenceOf (" +", false, false);
                    glWindow = { absolute.upToFirstOccurrenceOf ("+", false, false).getIntValue(),
                                 absolute.fromFirstOccurrenceOf ("+", false, false).getIntValue(), 900, 500 };
                    return true;
                }
            }
        }

        return false;
    }, 20000);

    ASSERT_TRUE (found) << "no 900 x 500 OpenGL window inside the Sonavex window";

    // Give the context a few frames, then capture the whole screen.
    const auto shotFile = juce::File (SONAVEX_TEST_OUTPUT_DIR).getChildFile ("standalone-editor.png");
    shotFile.deleteFile();
    juce::Image shot;
    const auto captured = waitFor ([&]
    {
        run ({ import, "-window", "root", shotFile.getFullPathName() });
        shot = juce::ImageFileFormat::loadFrom (shotFile);

        // Rendered once the Lowest panel's blue frame shows at its left edge (x 3 + 3, mid-height).
        return shot.isValid()
            && nearestColourDistance (shot, glWindow.getPosition() + juce::Point<int> (6, 337), 3, juce::Colour (0xff0000ff)) < 60;
    }, 20000);

    terminate (app);
    home.deleteRecursively();

    ASSERT_TRUE (shot.isValid()) << shotFile.getFullPathName();
    EXPECT_EQ (shot.getWidth(), 1600);
    EXPECT_EQ (shot.getHeight(), 1000);
    ASSERT_TRUE (captured) << "the editor did not render; see " << shotFile.getFullPathName();

    // The six panel frames in their band colours, on each panel's left edge at mid-height.
    const juce::uint32 bandColours[] { 0xff0000ff, 0xffa52a2a, 0xff008000, 0xffff7f50, 0xffffa500, 0xffff0000 };

    for (int i = 0; i < 6; ++i)
    {
        const auto edge = glWindow.getPosition() + juce::Point<int> (3 + 127 * i + 3, 212 + 125);
        EXPECT_LT (nearestColourDistance (shot, edge, 3, juce::Colour (bandColours[i])), 60) << "panel " << i;
    }

    // The plot's silver frame on its left edge, and the window's background inside the plot, at
    // a point clear of grid lines, labels, handles and curves (470 px is about 830 Hz, 40 px about
    // +20 dB).
    const auto plotEdge = glWindow.getPosition() + juce::Point<int> (6, 6 + 100);
    EXPECT_LT (nearestColourDistance (shot, plotEdge, 2, juce::Colours::silver), 60);
    const auto background = juce::LookAndFeel_V4().findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_LT (colourDistance (shot.getPixelAt (glWindow.getX() + 470, glWindow.getY() + 40), background), 20);

    std::cout << "[ info     ] screenshot: " << shotFile.getFullPathName() << std::endl;
}
