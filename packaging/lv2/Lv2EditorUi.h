#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/ui/ui.h>

#include <memory>

#include "packaging/lv2/Lv2ParameterReporter.h"

class Lv2PluginInstance;

// The LV2 X11 UI of Sonavex: the processor's own editor (reached through instance-access) in a
// window embedded in the host's parent window.
//
// The host drives it from its UI thread: while a UI exists, that thread is JUCE's message thread
// (Lv2MessageThread::HostDrivenLoop pauses the module's own message thread until the last UI
// closes), and the idle callback dispatches JUCE's pending messages, X events and timers. Sizes go both ways: the editor's own resizing is announced through ui:resize, and a
// size the host gives through the UI's resize interface is passed to the editor, whose limits
// hold. Changes made in the editor reach the host's ports through the write function (see
// Lv2ParameterReporter); port events from the host need nothing here, since the plug-in applies
// the host's port values itself.
class Lv2EditorUi : private juce::Component,
                    private juce::ComponentListener
{
public:
    /** On the host's UI thread. `parentWindow` is the X window to embed in; `hostResize` and
        `touch` may be null. */
    Lv2EditorUi (Lv2PluginInstance& instance, LV2UI_Write_Function write, LV2UI_Controller controller,
                 void* parentWindow, const LV2UI_Resize* hostResize, const LV2UI_Touch* touch);
    ~Lv2EditorUi() override;

    /** The X window of the UI, for the host. */
    LV2UI_Widget getWidget();

    /** ui:idleInterface: handles what is pending on the message thread. 0: the UI stays open. */
    int idle();

    /** ui:resize, called by the host: the size it gives the UI. */
    int resizeFromHost (int width, int height);

private:
    struct HostLoop;

    void resized() override;
    void paint (juce::Graphics&) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void announceSize();

    std::unique_ptr<HostLoop> hostLoop; // first in, last out: the editor lives inside it
    Lv2PluginInstance& instance;
    const LV2UI_Resize* hostResize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Lv2ParameterReporter reporter;
    bool sizeFromHost = false;

    JUCE_DECLARE_NON_COPYABLE (Lv2EditorUi)
};
