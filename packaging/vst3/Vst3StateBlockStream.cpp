/*
 * Serves a block of bytes in memory through the VST3 stream interfaces, around one position that
 * read advances, seek moves and tell reports. The creator holds the first reference, and the last
 * release deletes the object, so it must be made with new.
 */
#include "packaging/vst3/Vst3StateBlockStream.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

tresult PLUGIN_API Vst3StateBlockStream::queryInterface (const TUID interfaceId, void** obj)
{
    // Both bases derive from FUnknown, so that request is settled on the IBStream side.
    if (FUnknownPrivate::iidEqual (interfaceId, IBStream::iid) || FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid))
        *obj = static_cast<IBStream*> (this);
    else if (FUnknownPrivate::iidEqual (interfaceId, ISizeableStream::iid))
        *obj = static_cast<ISizeableStream*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3StateBlockStream::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    // Uses the local copy, as the member may be gone by now.
    return (uint32) remaining;
}

tresult PLUGIN_API Vst3StateBlockStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    const auto available = (int64) bytes.size() - position;
    // seek may leave the position past the end, making available negative; the clamp turns that
    // into a read of 0 bytes.
    const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, available));

    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, (size_t) count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = count;

    return kResultOk;
}

tresult PLUGIN_API Vst3StateBlockStream::seek (int64 pos, int32 mode, int64* result)
{
    const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();

    if (base + pos < 0)
        return kInvalidArgument;

    position = base + pos;

    if (result != nullptr)
        *result = position;

    return kResultTrue;
}

tresult PLUGIN_API Vst3StateBlockStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = position;
    return kResultTrue;
}

tresult PLUGIN_API Vst3StateBlockStream::getStreamSize (int64& size)
{
    size = (int64) bytes.size();
    return kResultOk;
}
