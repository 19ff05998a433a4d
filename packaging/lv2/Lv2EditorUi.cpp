/*
 * Shows the processor's editor inside the host's LV2 UI window and keeps both sizes in step. Host
 * sizes flow through resized to the editor; the editor's own changes come back through
 * componentMovedOrResized and announceSize. sizeFromHost separates the two directions, so that a
 * host resize is not echoed. The reporter carries parameter changes to the host's write and touch
 * functions, and idle drives JUCE's events.
 */
#include "packaging/lv2/Lv2EditorUi.h"

#include "packaging/lv2/Lv2MessageThread.h"
#include "packaging/lv2/Lv2PluginInstance.h"

// While it exists, the calling thread (the host's UI thread) is JUCE's message thread.
struct Lv2EditorUi::HostLoop
{
    Lv2MessageThread::HostDrivenLoop loop;
};

namespace
{
    Lv2ParameterReporter::WritePort portWriter (LV2UI_Write_Function write, LV2UI_Controller controller)
    {
        return [write, controller] (std::uint32_t port, float value)
        {
            write (controller, port, sizeof (float), 0, &value); // protocol 0: a float in the port's units
        };
    }

    Lv2ParameterReporter::TouchPort portToucher (const LV2UI_Touch* touch)
    {
        if (touch == nullptr || touch->touch == nullptr)
            return {};
        // The function keeps the host's pointer, so the touch feature must stay valid as long as
        // the reporter can call it.
        return [touch] (std::uint32_t port, bool grabbed)
        { touch->touch (touch->handle, port, grabbed); };
    }
}

Lv2EditorUi::Lv2EditorUi (Lv2PluginInstance& instanceIn, LV2UI_Write_Function write, LV2UI_Controller controller,
                          void* parentWindow, const LV2UI_Resize* hostResizeIn, const LV2UI_Touch* touch)
    : hostLoop (std::make_unique<HostLoop>()),
      instance (instanceIn),
      hostResize (hostResizeIn),
      editor (instance.getProcessor().createEditorIfNeeded()),
      reporter (
          instance.getProcessor(),
          [this] (const juce::String& id)
          { return instance.getControlPortIndex (id); },
          [this]
          { return instance.isPassingOnHostValues(); },
          portWriter (write, controller), portToucher (touch))
{
    setOpaque (true);
    if (editor != nullptr)
    {
        // Sizing before the listener is added keeps this step silent; the host is told once, at
        // the end, when the window exists.
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
    }
    addToDesktop (0, parentWindow);
    setVisible (true);
    announceSize();
}

Lv2EditorUi::~Lv2EditorUi()
{
    if (editor != nullptr)
    {
        // The listener goes first, so teardown cannot call back into this object, and the
        // processor is told while the editor still exists.
        editor->removeComponentListener (this);
        instance.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
    }
    removeFromDesktop();
}

LV2UI_Widget Lv2EditorUi::getWidget()
{
    return getWindowHandle();
}

int Lv2EditorUi::idle()
{
    hostLoop->loop.processPendingEvents();
    // A nonzero answer would tell the host that the UI was closed.
    return 0;
}

int Lv2EditorUi::resizeFromHost (int width, int height)
{
    // resized sets the flag again during setSize. Each setter restores the value it found, so the
    // flag stays true until this method returns.
    const juce::ScopedValueSetter<bool> fromHost (sizeFromHost, true);
    setSize (width, height);
    return 0;
}

void Lv2EditorUi::resized()
{
    if (editor == nullptr)
        return;
    // The flag is also needed when announceSize calls setSize: fitting the editor must not start
    // another announcement.
    const juce::ScopedValueSetter<bool> fromHost (sizeFromHost, true);
    // The editor keeps its limits: a size outside them leaves it at the nearest one it takes.
    editor->setBoundsConstrained (getLocalBounds());
}

void Lv2EditorUi::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Lv2EditorUi::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! sizeFromHost)
        announceSize();
}

void Lv2EditorUi::announceSize()
{
    if (editor == nullptr)
        return;
    // This component takes the editor's size first, because the host is given this component's
    // width and height.
    setSize (editor->getWidth(), editor->getHeight());
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, getWidth(), getHeight());
}
