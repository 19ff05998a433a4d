/*
 * Stores the points of one parameter as pairs of sample offset and value, under an id fixed at
 * construction. addPoint appends and getPoint reads back by index, so the order is that of the
 * calls: a caller that needs ascending offsets adds them that way.
 */
#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <utility>
#include <vector>

#include "HostObject.h"

// The automation points of one parameter within one processed block.
class ParamValueQueue : public HostObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParamValueQueue (Steinberg::Vst::ParamID id) : parameterId (id) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override
    {
        // Both output arguments stay untouched when the index is out of range.
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        // The count before appending is the new point's index: 0 for the first, 1 for the second.
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return Steinberg::kResultTrue;
    }

private:
    const Steinberg::Vst::ParamID parameterId;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};
