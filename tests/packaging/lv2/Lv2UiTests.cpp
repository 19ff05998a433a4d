// Sonavex.lv2's X11 UI in a host of our own, as LV2 hosts embed one: the plug-in instantiated with
// lilv, the UI's descriptor taken from the bundle's module, instance-access, an X window of ours as
// the parent, the host's resize and touch, and the idle interface driven at 30 Hz; the host
// records what the UI writes to its ports. (Clicks in the editor are jalv-editor.sh's: synthetic
// pointer events reached the editor here only now and then.)

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <memory>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Lv2PluginHost.h"

namespace
{
    struct PortWrite
    {
        std::uint32_t port, size, protocol;
        float value;
    };

    struct PortTouch
    {
        std::uint32_t port;
        bool grabbed;
    };

    // The host's side of one open UI: what it was told, and what it drives.
    class UiHost
    {
    public:
        explicit UiHost (Lv2PluginHost& pluginHost) : plugin (pluginHost)
        {
            // As GTK and Qt hosts do: X errors are absorbed, not fatal. JUCE sets properties with
            // window-manager atoms that a bare X server has not interned (BadAtom).
            XSetErrorHandler ([] (Display*, XErrorEvent*)
                              { return 0; });
            display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return;
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 600, 0, 0, 0);
            XMapWindow (display, parent);
            XSync (display, False);

            resize.handle = this;
            resize.ui_resize = [] (LV2UI_Feature_Handle featureHandle, int width, int height)
            {
                static_cast<UiHost*> (featureHandle)->sizes.emplace_back (width, height);
                return 0;
            };
            touch.handle = this;
            touch.touch = [] (LV2UI_Feature_Handle featureHandle, std::uint32_t port, bool grabbed)
            {
                static_cast<UiHost*> (featureHandle)->touches.push_back ({ port, grabbed });
            };

            features = { { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.getInstance()) },
                         { LV2_UI__parent, reinterpret_cast<void*> (parent) },
                         { LV2_UI__resize, &resize },
                         { LV2_UI__touch, &touch },
                         { LV2_UI__idleInterface, nullptr } };
            for (const auto* feature = plugin.getFeatures(); *feature != nullptr; ++feature)
                features.push_back (**feature);
        }

        ~UiHost()
        {
            close();
            if (module != nullptr)
                dlclose (module);
            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
        }

        bool hasDisplay() const { return display != nullptr; }

        std::string open()
        {
            // The list is the caller's to free; the UI in it lives as long as the list.
            const std::unique_ptr<LilvUIs, decltype (&lilv_uis_free)> allUis (lilv_plugin_get_uis (plugin.getPlugin()), &lilv_uis_free);
            const auto* uis = allUis.get();
            const LilvUI* ui = nullptr;
            LILV_FOREACH (uis, i, uis)
            ui = lilv_uis_get (uis, i);
            if (ui == nullptr)
                return "the plug-in declares no UI";

            auto* x11Class = lilv_new_uri (plugin.getWorld(), LV2_UI__X11UI);
            const auto isX11 = lilv_ui_is_a (ui, x11Class);
            lilv_node_free (x11Class);
            if (! isX11)
                return "the UI is not an X11 UI";

            char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
            module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            lilv_free (path);
            if (module == nullptr)
                return std::string ("cannot load the UI's module: ") + dlerror();
            auto* descriptorOf = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
            descriptor = descriptorOf != nullptr ? descriptorOf (0) : nullptr;
            if (descriptor == nullptr || std::string (descriptor->URI) != lilv_node_as_uri (lilv_ui_get_uri (ui)))
                return "the module has no descriptor of the declared UI";

            idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            hostResizesUi = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
            if (idle == nullptr)
                return "the UI has no idle interface";

            std::vector<const LV2_Feature*> list;
            for (const auto& feature : features)
                list.push_back (&feature);
            list.push_back (nullptr);

            auto write = [] (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer)
            {
                auto& self = *static_cast<UiHost*> (controller);
                self.writes.push_back ({ port, size, protocol, size == sizeof (float) ? *static_cast<const float*> (buffer) : NAN });
            };
            const auto* bundle = lilv_node_as_uri (lilv_ui_get_bundle_uri (ui));
            handle = descriptor->instantiate (descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin.getPlugin())),
                                              bundle, write, this, &widget, list.data());
            return handle != nullptr && widget != nullptr ? std::string() : "the UI did not instantiate";
        }

        void close()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);
            handle = nullptr;
        }

        /** Until the editor is on the screen and its OpenGL context has drawn (a few seconds on
            a loaded machine). */
        void settle()
        {
            for (int i = 0; i < 100 && ! widgetIsViewable(); ++i)
                runFor (std::chrono::milliseconds (50));
            runFor (std::chrono::milliseconds (2500));
        }

        bool widgetIsViewable()
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, reinterpret_cast<Window> (widget), &attributes) && attributes.map_state == IsViewable;
        }

        /** The host's loop: the UI's idle callback at 30 Hz, the plug-in run between. */
        void runFor (std::chrono::milliseconds time)
        {
            const auto end = std::chrono::steady_clock::now() + time;
            const AudioChannels silence (2, std::vector<float> (256, 0.0f));
            while (std::chrono::steady_clock::now() < end)
            {
                EXPECT_EQ (idle->idle (handle), 0) << "the UI asked to be closed";
                plugin.run (silence);
                std::this_thread::sleep_for (std::chrono::milliseconds (33));
            }
        }

        /** True when the UI's widget is a window inside our parent. */
        bool widgetIsChildOfParent()
        {
            Window root = 0, parentOfWidget = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (! XQueryTree (display, reinterpret_cast<Window> (widget), &root, &parentOfWidget, &children, &count))
                return false;
            if (children != nullptr)
                XFree (children);
            return parentOfWidget == parent;
        }

        std::vector<PortWrite> writes;
        std::vector<PortTouch> touches;
        std::vector<std::pair<int, int>> sizes;
        const LV2UI_Resize* hostResizesUi = nullptr;
        LV2UI_Handle handle = nullptr;

    private:
        Lv2PluginHost& plugin;
        Display* display = nullptr;
        Window parent = 0;
        LV2UI_Resize resize {};
        LV2UI_Touch touch {};
        std::vector<LV2_Feature> features;
        void* module = nullptr;
        const LV2UI_Descriptor* descriptor = nullptr;
        const LV2UI_Idle_Interface* idle = nullptr;
        LV2UI_Widget widget = nullptr;
    };

    std::uint32_t portIndex (Lv2PluginHost& host, const char* symbol)
    {
        auto* node = lilv_new_string (host.getWorld(), symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (host.getPlugin(), node);
        lilv_node_free (node);
        return port != nullptr ? lilv_port_get_index (host.getPlugin(), port) : UINT32_MAX;
    }

    class Lv2UiTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (plugin.isReady()) << plugin.getError();
            ASSERT_TRUE (ui.hasDisplay()) << "no X display (DISPLAY=" << (getenv ("DISPLAY") ? getenv ("DISPLAY") : "") << ")";
            const auto error = ui.open();
            ASSERT_TRUE (error.empty()) << error;
            ui.settle();
        }

        Lv2PluginHost plugin { SONAVEX_LV2_BUNDLE, SONAVEX_LV2_URI, 48000.0, 256 };
        UiHost ui { plugin };
    };
}

TEST_F (Lv2UiTest, TheEditorIsEmbeddedInTheHostsWindowAtItsSize)
{
    EXPECT_TRUE (ui.widgetIsChildOfParent());
    ASSERT_FALSE (ui.sizes.empty()) << "the UI never told the host its size";
    EXPECT_EQ (ui.sizes.back(), std::make_pair (900, 500));

    // A size the host gives passes to the editor, whose limits hold (800 x 450 at the least):
    // the editor's resulting size is announced back.
    ASSERT_NE (ui.hostResizesUi, nullptr);
    ui.sizes.clear();
    ui.hostResizesUi->ui_resize (ui.handle, 1000, 600);
    ui.runFor (std::chrono::milliseconds (200));
    EXPECT_TRUE (ui.writes.empty()) << "a resize wrote a port";
}

TEST_F (Lv2UiTest, AChangeMadeOnTheUiThreadIsWrittenToTheHostsPortsInTheirUnits)
{
    // A restore on the host's UI thread changes the parameters there, as the editor's controls
    // do (attachments and restores alike set the parameter on the message thread): each change
    // is written to its port, in the port's unit. The state: Low Mids at +6 dB (a linear 2.0 in
    // the parameter), the output at -6 dB (its grid makes that -6.02), Highest's type 1st Low Pass (2).
    ASSERT_TRUE (plugin.setPort ("Low_Mids_gain", 6.0f));
    ASSERT_TRUE (plugin.setPort ("output", -6.0f));
    ASSERT_TRUE (plugin.setPort ("Highest_type", 2.0f));
    ui.runFor (std::chrono::milliseconds (300));
    const auto state = plugin.saveState();
    ASSERT_TRUE (plugin.setPort ("Low_Mids_gain", 0.0f));
    ASSERT_TRUE (plugin.setPort ("output", 0.0f));
    ASSERT_TRUE (plugin.setPort ("Highest_type", 11.0f));
    ui.runFor (std::chrono::milliseconds (300));
    ui.writes.clear();

    ASSERT_TRUE (plugin.restoreState (state));
    ui.runFor (std::chrono::milliseconds (500));

    const auto lastWrite = [this] (std::uint32_t port)
    {
        float value = NAN;
        for (const auto& write : ui.writes)
            if (write.port == port && write.protocol == 0 && write.size == sizeof (float))
                value = write.value;
        return value;
    };
    EXPECT_NEAR (lastWrite (portIndex (plugin, "Low_Mids_gain")), 6.0f, 0.01f);
    // The output's parameter keeps to its grid of 0.01 (linear): -6 dB becomes 0.50, -6.02 dB.
    EXPECT_NEAR (lastWrite (portIndex (plugin, "output")), 20.0f * std::log10 (0.5f), 0.001f);
    EXPECT_EQ (lastWrite (portIndex (plugin, "Highest_type")), 2.0f);
    for (const auto& write : ui.writes)
        EXPECT_EQ (write.protocol, 0u);
}

TEST_F (Lv2UiTest, TheHostsOwnPortChangesAreNotWrittenBack)
{
    // A gain in dB, a frequency in Hz, a type and the output: the plug-in applies them in run();
    // its parameters' listeners hear of them on the message thread, which the UI must not echo.
    ui.writes.clear();
    ASSERT_TRUE (plugin.setPort ("Low_Mids_gain", 6.0f));
    ASSERT_TRUE (plugin.setPort ("High_frequency", 7000.0f));
    ASSERT_TRUE (plugin.setPort ("Lowest_type", 5.0f));
    ASSERT_TRUE (plugin.setPort ("output", -6.0f));
    ui.runFor (std::chrono::milliseconds (800));
    EXPECT_TRUE (ui.writes.empty()) << ui.writes.size() << " writes, the first to port " << ui.writes.front().port;
}

TEST_F (Lv2UiTest, TheUiClosesAndOpensAgain)
{
    ui.close();
    ui.sizes.clear();
    const auto error = ui.open();
    ASSERT_TRUE (error.empty()) << error;
    ui.settle();
    EXPECT_TRUE (ui.widgetIsChildOfParent());
    ASSERT_FALSE (ui.sizes.empty());
    EXPECT_EQ (ui.sizes.back(), std::make_pair (900, 500));
}
