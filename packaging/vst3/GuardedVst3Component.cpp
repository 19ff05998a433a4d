/*
 * Implements the parts of the guard that do more than forward: taking hold of the inner component,
 * COM identity, and the two calls whose input is replaced on the way in. In process() the host's
 * parameter changes are swapped for filtered ones during the inner call; in setState() the stream
 * is read into memory, cut to the length Vst3StateTrailer accepts and passed on as a new stream.
 */
#include "packaging/vst3/GuardedVst3Component.h"

#include "packaging/vst3/Vst3StateBlockStream.h"
#include "packaging/vst3/Vst3StateTrailer.h"

#include <vector>

using namespace Steinberg;

namespace
{
    // A successful query adds a reference, which the guard owns until releaseInner gives it back.
    // On failure result keeps its value, null in wrap().
    template <typename Interface>
    bool queryInner (FUnknown* inner, Interface*& result)
    {
        void* pointer = nullptr;

        if (inner->queryInterface (Interface::iid, &pointer) != kResultOk || pointer == nullptr)
            return false;

        result = static_cast<Interface*> (pointer);
        return true;
    }

    template <typename Interface>
    void releaseInner (Interface*& pointer)
    {
        if (pointer != nullptr)
            pointer->release();

        pointer = nullptr;
    }

    // Everything the host's stream holds from its start, as JUCE would read it; JUCE refuses
    // blocks of 2 GB and more, and so does this.
    bool readWholeStream (IBStream& stream, std::vector<uint8_t>& bytes)
    {
        // The stream's current position is ignored; a stream that can't seek to its start is
        // refused.
        if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
            return false;

        constexpr int32 chunkSize = 64 * 1024;
        constexpr size_t largestBlock = 0x7ffffffe;

        for (;;)
        {
            const auto start = bytes.size();
            bytes.resize (start + (size_t) chunkSize);

            int32 bytesRead = 0;
            const auto status = stream.read (bytes.data() + start, chunkSize, &bytesRead);
            // Cuts the buffer back to what arrived, clamping the reported count to 0..chunkSize. A
            // stream of 100000 bytes gives 65536, then 34464, then 0, which ends the loop.
            bytes.resize (start + (size_t) std::max<int32> (0, std::min (bytesRead, chunkSize)));

            // Checked after each chunk, so an endless stream stops at most one chunk past the
            // limit.
            if (bytes.size() > largestBlock)
                return false;

            // A short read is not the end, only a failure or a read of nothing is. Bytes gathered
            // before a failure still count as the state; none at all is a failure.
            if (status != kResultOk || bytesRead <= 0)
                return ! bytes.empty();
        }
    }
}

GuardedVst3Component* GuardedVst3Component::wrap (Vst::IComponent* inner)
{
    if (inner == nullptr)
        return nullptr;

    auto* guard = new GuardedVst3Component();
    // Stored before the queries, so that the release below gives up the inner reference as well.
    // The caller has thus lost its reference even when wrap returns nullptr.
    guard->component = inner;

    if (queryInner (inner, guard->processor) && queryInner (inner, guard->units)
         && queryInner (inner, guard->connection) && queryInner (inner, guard->contextRequirements))
        return guard;

    guard->release();
    return nullptr;
}

GuardedVst3Component::~GuardedVst3Component()
{
    releaseInner (contextRequirements);
    releaseInner (connection);
    releaseInner (units);
    releaseInner (processor);
    releaseInner (component);
}

uint32 PLUGIN_API GuardedVst3Component::release()
{
    // Kept in a local because refCount no longer exists after delete.
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return (uint32) remaining;
}

tresult PLUGIN_API GuardedVst3Component::queryInterface (const TUID interfaceId, void** obj)
{
    using FUnknownPrivate::iidEqual;

    // FUnknown is reachable through five bases, so one of them has to be fixed: COM compares
    // FUnknown pointers to tell whether two interfaces belong to the same object.
    if (iidEqual (interfaceId, FUnknown::iid) || iidEqual (interfaceId, IPluginBase::iid) || iidEqual (interfaceId, Vst::IComponent::iid))
        *obj = static_cast<Vst::IComponent*> (this);
    else if (iidEqual (interfaceId, Vst::IAudioProcessor::iid))
        *obj = static_cast<Vst::IAudioProcessor*> (this);
    else if (iidEqual (interfaceId, Vst::IUnitInfo::iid))
        *obj = static_cast<Vst::IUnitInfo*> (this);
    else if (iidEqual (interfaceId, Vst::IConnectionPoint::iid))
        *obj = static_cast<Vst::IConnectionPoint*> (this);
    else if (iidEqual (interfaceId, Vst::IProcessContextRequirements::iid))
        *obj = static_cast<Vst::IProcessContextRequirements*> (this);
    else
        return component->queryInterface (interfaceId, obj); // JUCE's private interfaces, or none

    addRef();
    return kResultOk;
}

tresult PLUGIN_API GuardedVst3Component::process (Vst::ProcessData& data)
{
    auto* hostChanges = data.inputParameterChanges;
    data.inputParameterChanges = finiteChanges.filter (hostChanges);
    const auto result = processor->process (data);
    // The data belongs to the host, which must find its own pointer there again after the call.
    data.inputParameterChanges = hostChanges;
    return result;
}

tresult PLUGIN_API GuardedVst3Component::setState (IBStream* state)
{
    if (state == nullptr)
        return component->setState (nullptr);

    // JUCE reads the stream into memory before it looks at the trailer; reading it here instead
    // and handing over the checked bytes means JUCE parses exactly what was judged.
    std::vector<uint8_t> bytes;

    if (! readWholeStream (*state, bytes))
        return kResultFalse;

    bytes.resize (Vst3StateTrailer::lengthWithoutForgedTrailers (bytes.data(), bytes.size()));

    auto* checked = new Vst3StateBlockStream (std::move (bytes));
    const auto result = component->setState (checked);
    // Drops this function's reference only; by COM rules a callee that keeps the stream holds one
    // of its own.
    checked->release();
    return result;
}
