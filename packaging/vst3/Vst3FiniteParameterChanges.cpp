/*
 * Scans a block's parameter changes once and, only if a point is not finite, answers the caller
 * through a view that leaves such points out. filter stores the host pointer that
 * getParameterCount and getParameterData read, so it has to return the view before either is
 * called. Each FiniteQueue holds just a pointer to its host queue and tests the points again on
 * every call.
 */
#include "packaging/vst3/Vst3FiniteParameterChanges.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;

Vst::IParameterChanges* Vst3FiniteParameterChanges::filter (Vst::IParameterChanges* hostChanges) noexcept
{
    if (hostChanges == nullptr)
        return nullptr;

    bool allFinite = true;
    const auto count = hostChanges->getParameterCount();

    for (int32 i = 0; i < count && allFinite; ++i)
        if (auto* queue = hostChanges->getParameterData (i))
            allFinite = isFinite (*queue);

    if (allFinite)
        return hostChanges;

    // Kept without addRef, so the view is usable only as long as hostChanges lives.
    changes = hostChanges;
    return this;
}

bool Vst3FiniteParameterChanges::isFinite (Vst::IParamValueQueue& queue) noexcept
{
    for (int32 i = 0; i < queue.getPointCount(); ++i)
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;

        if (queue.getPoint (i, offset, value) == kResultTrue && ! std::isfinite (value))
            return false;
    }

    return true;
}

tresult PLUGIN_API Vst3FiniteParameterChanges::queryInterface (const TUID interfaceId, void** obj)
{
    using FUnknownPrivate::iidEqual;

    if (iidEqual (interfaceId, FUnknown::iid) || iidEqual (interfaceId, Vst::IParameterChanges::iid))
    {
        *obj = static_cast<Vst::IParameterChanges*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

int32 PLUGIN_API Vst3FiniteParameterChanges::getParameterCount()
{
    // The cap gives each index that getParameterData accepts a slot in queues: of 70 host queues,
    // 64 to 69 are out of reach.
    return std::min (changes->getParameterCount(), (int32) maximumQueues);
}

Vst::IParamValueQueue* PLUGIN_API Vst3FiniteParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;

    auto* hostQueue = changes->getParameterData (index);

    if (hostQueue == nullptr)
        return nullptr;

    // One slot per index, so queues fetched for different indices can be used side by side.
    auto& queue = queues[(size_t) index];
    queue.reset (hostQueue);
    return &queue;
}

//==================================================================================================
tresult PLUGIN_API Vst3FiniteParameterChanges::FiniteQueue::queryInterface (const TUID interfaceId, void** obj)
{
    using FUnknownPrivate::iidEqual;

    if (iidEqual (interfaceId, FUnknown::iid) || iidEqual (interfaceId, Vst::IParamValueQueue::iid))
    {
        *obj = static_cast<Vst::IParamValueQueue*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

int32 PLUGIN_API Vst3FiniteParameterChanges::FiniteQueue::getPointCount()
{
    int32 count = 0;
    int32 offset = 0;
    Vst::ParamValue value = 0.0;

    // A queue with no finite point stays listed and reports 0 here.
    for (int32 i = 0; i < queue->getPointCount(); ++i)
        if (queue->getPoint (i, offset, value) == kResultTrue && std::isfinite (value))
            ++count;

    return count;
}

tresult PLUGIN_API Vst3FiniteParameterChanges::FiniteQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    int32 finiteIndex = 0;

    for (int32 i = 0; i < queue->getPointCount(); ++i)
    {
        int32 offset = 0;
        Vst::ParamValue pointValue = 0.0;

        if (queue->getPoint (i, offset, pointValue) != kResultTrue || ! std::isfinite (pointValue))
            continue;

        // The index counts finite points only: with host points 0.2, NaN, 0.7, index 1 yields 0.7.
        // An index out of range matches nothing and leaves both outputs untouched.
        if (finiteIndex++ == index)
        {
            sampleOffset = offset;
            value = pointValue;
            return kResultTrue;
        }
    }

    return kResultFalse;
}
