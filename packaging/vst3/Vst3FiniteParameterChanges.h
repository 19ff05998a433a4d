#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>

// The host's parameter changes of one block without the points whose value is not finite. JUCE's
// VST3 wrapper hands each queue's last value to the parameter as it comes: a NaN would become
// the parameter's value, an infinity its range's end. A host that sends one means no value, so
// the parameter keeps the one it has (the parameters also refuse a NaN that comes another way).
//
// Threads: the audio thread, inside process(). Nothing allocates: the view and its queues are
// made with the component, and a block whose changes are all finite is passed on untouched.
// The object is owned by the component, not counted: the wrapper holds it only within process().
class Vst3FiniteParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    /** The changes to hand on: the host's own when every point is finite, else this view of them. */
    Steinberg::Vst::IParameterChanges* filter (Steinberg::Vst::IParameterChanges* hostChanges) noexcept;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override { return nullptr; }

private:
    // One host queue's finite points, in their order.
    class FiniteQueue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        void reset (Steinberg::Vst::IParamValueQueue* hostQueue) noexcept { queue = hostQueue; }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return queue->getParameterId(); }
        Steinberg::int32 PLUGIN_API getPointCount() override;
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override { return Steinberg::kResultFalse; }

    private:
        Steinberg::Vst::IParamValueQueue* queue = nullptr;
    };

    static bool isFinite (Steinberg::Vst::IParamValueQueue& queue) noexcept;

    // A host sends at most one queue per parameter (31 and the bypass); any beyond these are
    // dropped from a block that needed filtering.
    static constexpr int maximumQueues = 64;

    Steinberg::Vst::IParameterChanges* changes = nullptr;
    std::array<FiniteQueue, maximumQueues> queues;
};
