// JUCE's message-thread header needs the X11 declarations of juce_gui_basics.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "packaging/lv2/Lv2MessageThread.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

struct Lv2MessageThread::Shared
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};
#else
struct Lv2MessageThread::Shared {};
#endif

Lv2MessageThread::Lv2MessageThread() : shared (std::make_unique<Shared>()) {}
Lv2MessageThread::~Lv2MessageThread() = default;
