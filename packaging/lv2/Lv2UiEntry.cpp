// The LV2 module's UI export: the descriptor of Sonavex.lv2's X11 UI, the plug-in's own editor
// embedded in the host's window. It lives in the plug-in's module, so that it reaches the
// processor of the instance through instance-access.

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>

#include "packaging/lv2/Lv2EditorUi.h"
#include "packaging/lv2/Lv2PluginInstance.h"

namespace
{
    // Valid only for handles that instantiate returned, since a cast from void* checks nothing.
    Lv2EditorUi* uiOf (LV2UI_Handle handle) { return static_cast<Lv2EditorUi*> (handle); }

    // Walks the host's null-terminated feature array and returns the data of the first match.
    // Nullptr stands for a null array, an absent feature or one that carries no data, so callers
    // can't tell these apart.
    const void* featureData (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; features != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;
        return nullptr;
    }

    LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                              LV2UI_Write_Function write, LV2UI_Controller controller,
                              LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        // The instance-access data is the handle the plug-in's own instantiate gave the host. The
        // cast therefore holds only while that handle is an Lv2PluginInstance pointer.
        auto* instance = static_cast<Lv2PluginInstance*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
        auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
        // Nothing has been allocated yet, so a refusal needs no cleanup. Resize and touch are not
        // tested here because ui.ttl lists them as optional; their pointers may be null.
        if (pluginUri == nullptr || std::strcmp (pluginUri, SONAVEX_LV2_URI) != 0
            || instance == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
            return nullptr;

        // The host owns the result through the handle and ends it with the descriptor's cleanup
        // function, which deletes it.
        auto* ui = new Lv2EditorUi (*instance, write, controller, parent,
                                    static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize)),
                                    static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch)));
        *widget = ui->getWidget();
        return ui;
    }

    // The host calls this regularly from its UI thread; by the LV2 convention a non-zero result
    // tells it that the UI has been closed.
    const LV2UI_Idle_Interface idleInterface {
        [] (LV2UI_Handle handle)
        { return uiOf (handle)->idle(); }
    };

    const LV2UI_Resize resizeInterface {
        nullptr, // the host passes the UI's handle as the feature handle
        [] (LV2UI_Feature_Handle handle, int width, int height)
        { return uiOf (handle)->resizeFromHost (width, height); }
    };

    // The fields are positional: URI, instantiate, cleanup, port event, extension data. Port
    // events are dropped, as the UI is given the instance itself to work on.
    const LV2UI_Descriptor descriptor {
        SONAVEX_LV2_URI "#ui",
        instantiate,
        [] (LV2UI_Handle handle)
        { delete uiOf (handle); },
        [] (LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
        [] (const char* uri) -> const void*
        {
            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idleInterface;
            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resizeInterface;
            return nullptr;
        }
    };
}

// LV2_SYMBOL_EXPORT already declares it extern "C".
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    // Hosts count up from 0 until they get nullptr, so a second UI would need an index of its own
    // here.
    return index == 0 ? &descriptor : nullptr;
}
