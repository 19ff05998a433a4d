#pragma once

#include "packaging/aax/layer/EffectParameters.h"

namespace aaxlayer
{

/** The plug-in's window for one instance. Created by the effect's ViewCreator and destroyed by
    the host; all calls come from the host's user-interface thread. */
class EffectView
{
public:
    virtual ~EffectView() = default;

    /** The parameters object of the same instance; it outlives the view. */
    virtual Result initialise (EffectParameters* parameters) = 0;

    /** Creates the window contents inside `nativeParent` (a platform window handle), or as a
        top-level window when it is null. */
    virtual Result open (void* nativeParent) = 0;
    virtual Result close() = 0;

    /** The size of the open contents; notAvailable while closed. */
    virtual Result getSize (int32_t* width, int32_t* height) const = 0;

    /** Called periodically by the host while the view exists. */
    virtual void idle() = 0;
};

} // namespace aaxlayer
