// Interface IDs of the view interfaces, which the SDK sources compiled into the test host do not
// define.
#include <pluginterfaces/gui/iplugview.h>

namespace Steinberg
{
    DEF_CLASS_IID (IPlugView)
    DEF_CLASS_IID (IPlugFrame)

    namespace Linux
    {
        DEF_CLASS_IID (IEventHandler)
        DEF_CLASS_IID (ITimerHandler)
        DEF_CLASS_IID (IRunLoop)
    }
}
