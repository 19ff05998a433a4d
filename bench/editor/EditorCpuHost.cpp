// A JACK client that runs the processor in JACK's process callback (two audio inputs, two
// outputs) and shows the editor in a window unless it is given --no-editor: the stand-in for an
// LV2 host showing the plug-in's UI, for bench/editor/editor-cpu.sh. It runs until it is
// terminated (SIGTERM or SIGINT) or its window is closed.
// --no-opengl detaches the editor's OpenGL context, so that it draws with JUCE's software
// renderer: the editor's own painting apart from the cost of the context's frames.
// Usage: SonavexEditorCpuHost [--no-editor | --no-opengl] [--name CLIENT]   (JACK_DEFAULT_SERVER picks the server)

#include "editor/SonavexAudioProcessorEditor.h"

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
    std::atomic<bool> terminationRequested { false };

    // The processor between JACK's port buffers. The block buffer is sized once for JACK's largest
    // block; the callback allocates nothing.
    class JackProcessor
    {
    public:
        JackProcessor (jack_client_t* c, SonavexAudioProcessor& p) : client (c), processor (p)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                inputs[channel] = jack_port_register (client, ("in_" + juce::String (channel + 1)).toRawUTF8(),
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
                outputs[channel] = jack_port_register (client, ("out_" + juce::String (channel + 1)).toRawUTF8(),
                                                       JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            }

            const auto blockSize = (int) jack_get_buffer_size (client);
            block.setSize (numChannels, blockSize);
            processor.setPlayConfigDetails (numChannels, numChannels, (double) jack_get_sample_rate (client), blockSize);
            processor.prepareToPlay ((double) jack_get_sample_rate (client), blockSize);
            jack_set_process_callback (client, process, this);
        }

        bool portsRegistered() const
        {
            for (int channel = 0; channel < numChannels; ++channel)
                if (inputs[channel] == nullptr || outputs[channel] == nullptr)
                    return false;

            return true;
        }

    private:
        static int process (jack_nframes_t frames, void* self)
        {
            static_cast<JackProcessor*> (self)->processBlock ((int) frames);
            return 0;
        }

        void processBlock (int frames)
        {
            if (frames > block.getNumSamples())
                return;

            block.setSize (numChannels, frames, false, false, true);

            for (int channel = 0; channel < numChannels; ++channel)
                block.copyFrom (channel, 0, static_cast<const float*> (jack_port_get_buffer (inputs[channel], (jack_nframes_t) frames)), frames);

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }

            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::copy (static_cast<float*> (jack_port_get_buffer (outputs[channel], (jack_nframes_t) frames)),
                                                   block.getReadPointer (channel), frames);
        }

        static constexpr int numChannels = 2;
        jack_client_t* client;
        SonavexAudioProcessor& processor;
        jack_port_t* inputs[numChannels] {};
        jack_port_t* outputs[numChannels] {};
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;
    };

    class EditorWindow : public juce::DocumentWindow
    {
    public:
        EditorWindow (SonavexAudioProcessor& processor, bool openGL)
            : juce::DocumentWindow ("Sonavex", juce::Colours::black, juce::DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            editor.reset (processor.createEditorIfNeeded());

            if (auto* sonavexEditor = dynamic_cast<SonavexAudioProcessorEditor*> (editor.get()); sonavexEditor != nullptr && ! openGL)
                sonavexEditor->getOpenGLContext().detach();

            setContentNonOwned (editor.get(), true);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        ~EditorWindow() override
        {
            clearContentComponent();
            editor.reset();
        }

        void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    // Ends the dispatch loop on the message thread once a signal asked for it.
    class TerminationWatch : public juce::Timer
    {
    public:
        TerminationWatch() { startTimer (100); }

        void timerCallback() override
        {
            if (terminationRequested)
                juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    };
} // namespace

int main (int argc, char** argv)
{
    auto showEditor = true;
    auto openGL = true;
    juce::String clientName ("sonavex");

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--no-editor")
            showEditor = false;
        else if (argument == "--no-opengl")
            openGL = false;
        else if (argument == "--name" && i + 1 < argc)
            clientName = argv[++i];
        else
        {
            std::cerr << "usage: SonavexEditorCpuHost [--no-editor | --no-opengl] [--name CLIENT]" << std::endl;
            return 2;
        }
    }

    std::signal (SIGTERM, [] (int)
                 { terminationRequested = true; });
    std::signal (SIGINT, [] (int)
                 { terminationRequested = true; });

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto* client = jack_client_open (clientName.toRawUTF8(), JackNoStartServer, nullptr);

    if (client == nullptr)
    {
        std::cerr << "SonavexEditorCpuHost: no JACK server" << std::endl;
        return 1;
    }

    auto status = 0;
    {
        SonavexAudioProcessor processor;
        JackProcessor audio (client, processor);
        std::unique_ptr<EditorWindow> window;

        if (! audio.portsRegistered() || jack_activate (client) != 0)
        {
            std::cerr << "SonavexEditorCpuHost: the JACK client did not start" << std::endl;
            status = 1;
        }
        else
        {
            if (showEditor)
                window = std::make_unique<EditorWindow> (processor, openGL);

            TerminationWatch watch;
            std::cout << "ready" << std::endl;
            juce::MessageManager::getInstance()->runDispatchLoop();
            jack_deactivate (client);
        }

        window.reset();
        processor.releaseResources();
    }

    jack_client_close (client);
    return status;
}
