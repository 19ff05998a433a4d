#pragma once

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <vector>

#include "HostObject.h"
#include "ParamValueQueue.h"

// The parameter changes of one processed block: one queue per parameter, in order of addition.
class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    /** Adds a change of the parameter to a normalised value at the start of the block. */
    void set (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        Steinberg::int32 queueIndex = 0, pointIndex = 0;

        if (auto* queue = addParameterData (id, queueIndex))
            queue->addPoint (0, value, pointIndex);
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = (Steinberg::int32) i;
                return queues[i].get();
            }
        }

        index = getParameterCount();
        queues.push_back (Steinberg::owned (new ParamValueQueue (id)));
        return queues.back().get();
    }

    void clear() { queues.clear(); }

private:
    std::vector<Steinberg::IPtr<ParamValueQueue>> queues;
};
