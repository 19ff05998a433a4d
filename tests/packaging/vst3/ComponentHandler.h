/*
 * Logs the values and restart flags a controller reports. performEdit and restartComponent append
 * to their own list under one shared mutex, and wasAskedToRestartWith searches the restart list
 * under the same mutex, so a report may arrive on a different thread from the query. beginEdit and
 * endEdit accept the call and store nothing.
 */
#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <mutex>
#include <utility>
#include <vector>

#include "HostObject.h"

// Records what the controller asks of the host: edits and restart requests.
class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override   { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        edits.emplace_back (id, value);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        restartFlags.push_back (flags);
        return Steinberg::kResultOk;
    }

    /** True when some restart request carried all of the given flags. */
    bool wasAskedToRestartWith (Steinberg::int32 flags) const
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Flags of separate requests are not combined: after requests 1 and 2, asking for 3 gives
        // false, while a single request of 3 or 7 gives true.
        for (const auto requested : restartFlags)
            if ((requested & flags) == flags)
                return true;

        return false;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        restartFlags.clear();
        edits.clear();
    }

private:
    // Mutable so that the const query can lock it.
    mutable std::mutex mutex;
    std::vector<Steinberg::int32> restartFlags;
    std::vector<std::pair<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue>> edits;
};
