/*
 * Keeps a byte vector and one position that read, write and seek share. Reading and writing both
 * advance that position, so data just written can be read back only after a seek. getBytes returns
 * the whole content wherever the position stands.
 */
#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "HostObject.h"

// The stream a host passes to getState and setState: a growable block of bytes with a position.
class MemoryStream : public HostObject<Steinberg::IBStream, Steinberg::ISizeableStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initialBytes) : bytes (std::move (initialBytes)) {}

    const std::vector<std::uint8_t>& getBytes() const noexcept { return bytes; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        // Negative when the position lies past the end, hence the clamp to 0. With 10 bytes and
        // position 8, a request for 4 copies 2; at position 12 it copies none.
        const auto available = (Steinberg::int64) bytes.size() - position;
        const auto count = (Steinberg::int32) std::max<Steinberg::int64> (0, std::min<Steinberg::int64> (numBytes, available));

        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        // A short or empty read also reports success, so only numBytesRead reveals the end.
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;

        // Grows only when the write passes the end; otherwise bytes are overwritten and the tail
        // stays. With 10 bytes and position 8, writing 4 gives size 12. A gap left by seeking past
        // the end is filled with zeros.
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize ((size_t) (position + numBytes));

        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) bytes.size();
        const auto target = base + pos;

        // Checked before the position changes, so a refused seek leaves it alone. A target past
        // the end is accepted.
        if (target < 0)
            return Steinberg::kInvalidArgument;

        position = target;

        if (result != nullptr)
            *result = position;

        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;

        *pos = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) bytes.size();
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override
    {
        bytes.resize ((size_t) size);
        return Steinberg::kResultOk;
    }

private:
    std::vector<std::uint8_t> bytes;
    Steinberg::int64 position = 0;
};
