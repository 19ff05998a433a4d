// A small host for trying the plot by hand or from a script: it shows the editor in a window,
// plays a generated signal through the processor on a thread of its own (as an audio callback
// would, without a sound device), and answers commands on standard input, one per line:
//   where   prints the editor's screen bounds, the plot area, every band's handle position on the
//           screen and the editor's mouse cursor (arrow, left-right or four-way)
//   dump    prints every parameter's ID and value, then "end"
//   quit    closes the window and exits
// On exit (quit, end of input or the window closed) it prints the parameters as for "dump".
// Everything it prints goes to standard output, one line per item.

#include "editor/SonavexAudioProcessorEditor.h"

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Plays noise, a 220 Hz tone and a slow sweep in real time through the processor's processBlock
// under its callback lock, as a host's audio thread does.
class SignalThread : public juce::Thread
{
public:
    explicit SignalThread (SonavexAudioProcessor& p) : juce::Thread ("signal"), processor (p) {}
    ~SignalThread() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        long long position = 0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (position + i) / sampleRate;
                const auto sweepHz = 200.0 * std::pow (2.0, 4.0 + 3.0 * std::sin (0.2 * t));
                sweepPhase += juce::MathConstants<double>::twoPi * sweepHz / sampleRate;
                const auto sample = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                  + 0.1 * std::sin (sweepPhase)
                                  + 0.05 * (random.nextDouble() * 2.0 - 1.0);
                block.setSample (0, i, (float) sample);
                block.setSample (1, i, (float) sample);
            }

            position += blockSize;

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }

            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    }

private:
    SonavexAudioProcessor& processor;
    double sweepPhase = 0.0;
};

// A bare X server without a window manager rejects some of the window-manager properties JUCE
// sets, and Xlib's default handler ends the process on the first failed request. Hosts install
// a tolerant handler; so does this one.
void tolerateXErrors()
{
    static juce::DynamicLibrary xlib;

    if (! xlib.open ("libX11.so.6"))
        return;

    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto setErrorHandler = (SetErrorHandler) xlib.getFunction ("XSetErrorHandler"))
        setErrorHandler ([] (void*, void*) { return 0; });
}

class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (SonavexAudioProcessor& processor)
        : juce::DocumentWindow ("Sonavex", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        editor.reset (dynamic_cast<SonavexAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        setContentNonOwned (editor.get(), true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        clearContentComponent();
        editor.reset();
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    SonavexAudioProcessorEditor& getEditor() { return *editor; }

private:
    std::unique_ptr<SonavexAudioProcessorEditor> editor;
};

void printWhere (SonavexAudioProcessor& processor, SonavexAudioProcessorEditor& editor)
{
    const auto bounds = editor.getScreenBounds();
    const auto plot = editor.getPlotArea();
    std::cout << "editor " << bounds.getX() << " " << bounds.getY() << " "
              << bounds.getWidth() << " " << bounds.getHeight() << "\n";
    std::cout << "plot " << plot.getX() << " " << plot.getY() << " " << plot.getWidth() << " " << plot.getHeight() << "\n";

    for (size_t i = 0; i < processor.getNumBands(); ++i)
    {
        const auto* band = processor.getBand (i);
        const auto x = (float) plot.getX() + ResponsePlot::frequencyToX (band->frequency) * (float) plot.getWidth();
        const auto y = ResponsePlot::gainToY (band->gain, (float) plot.getY(), (float) plot.getBottom());
        const auto onScreen = editor.localPointToGlobal (juce::Point<float> (x, y)).roundToInt();
        std::cout << "handle " << i << " " << onScreen.x << " " << onScreen.y << "\n";
    }

    const auto cursor = editor.getResponsePlot().getMouseCursor();
    std::cout << "cursor " << (cursor == juce::MouseCursor::UpDownLeftRightResizeCursor ? "four-way"
                               : cursor == juce::MouseCursor::LeftRightResizeCursor ? "left-right"
                               : "arrow") << "\n";

    std::cout << "end" << std::endl;
}

void printParameters (SonavexAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            std::cout << "param " << ranged->getParameterID() << " "
                      << ranged->convertFrom0to1 (ranged->getValue()) << "\n";

    std::cout << "end" << std::endl;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    tolerateXErrors();

    SonavexAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto window = std::make_unique<HostWindow> (processor);
    SignalThread signal (processor);
    signal.startThread();

    // Commands arrive on a reader thread and are carried out on the message thread.
    std::atomic<bool> readerFinished { false };
    std::thread reader ([&processor, &window, &readerFinished]
    {
        std::string line;

        while (std::getline (std::cin, line))
        {
            const auto command = juce::String (line).trim();

            if (command == "quit")
                break;

            juce::WaitableEvent done;
            juce::MessageManager::callAsync ([&]
            {
                if (command == "where")
                    printWhere (processor, window->getEditor());
                else if (command == "dump")
                    printParameters (processor);
                else
                    std::cout << "unknown " << line << std::endl;

                done.signal();
            });
            done.wait (5000);
        }

        readerFinished = true;
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });

    juce::MessageManager::callAsync ([] { std::cout << "ready" << std::endl; });
    juce::MessageManager::getInstance()->runDispatchLoop();

    signal.stopThread (2000);
    printParameters (processor);
    window.reset();
    processor.releaseResources();

    // A reader still waiting for input (the window was closed) cannot be woken: leave it.
    if (readerFinished)
        reader.join();
    else
        reader.detach();

    return 0;
}
