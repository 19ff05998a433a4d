#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <atomic>
#include <cstdint>
#include <vector>

// A read-only stream over a block of bytes: what the component is handed in place of the host's
// stream when the state's trailer had to be cut. Sized, so JUCE reads it in one go.
class Vst3StateBlockStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit Vst3StateBlockStream (std::vector<uint8_t> block) : bytes (std::move (block)) {}
    virtual ~Vst3StateBlockStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

private:
    std::atomic<int> refCount { 1 };
    std::vector<uint8_t> bytes;
    Steinberg::int64 position = 0;
};
