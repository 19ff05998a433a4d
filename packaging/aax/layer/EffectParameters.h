#pragma once

#include "packaging/aax/layer/HostServices.h"
#include "packaging/aax/layer/ParameterInfo.h"
#include "packaging/aax/layer/Result.h"

namespace aaxlayer
{

/** The plug-in's object for one instance: its parameters, its stored state and the data its
    process procedure works on. Created by the effect's ParametersCreator, destroyed by the host.

    Parameters are addressed by their string identifier. Values crossing this interface are
    normalised to 0..1. A chunk is a typed byte block of the instance's state; the host saves
    every chunk of the list and hands each back on restore. */
class EffectParameters
{
public:
    virtual ~EffectParameters() = default;

    /** First call after creation; `host` outlives this object. */
    virtual Result initialise (HostServices* host) = 0;

    /** What the host passes as AlgorithmContext::instanceData for this instance. */
    virtual void* getAlgorithmInstanceData() = 0;

    virtual int32_t getNumParameters() const = 0;
    virtual Result getParameterInfo (int32_t index, ParameterInfo* info) const = 0;
    virtual Result getParameterValue (const char* identifier, double* normalisedValue) const = 0;

    /** A change made by the host (automation, its own controls). It is not echoed back through
        HostServices::parameterChanged. */
    virtual Result setParameterValue (const char* identifier, double normalisedValue) = 0;

    /** The text for a value, at most `maxCharacters` characters, NUL-terminated in `text`. */
    virtual Result getValueText (const char* identifier, double normalisedValue, int32_t maxCharacters,
                                 char* text, int32_t capacity) const = 0;
    virtual Result getValueFromText (const char* identifier, const char* text, double* normalisedValue) const = 0;

    virtual int32_t getNumChunks() const = 0;
    virtual Result getChunkID (int32_t index, uint32_t* chunkID) const = 0;
    virtual Result getChunkSize (uint32_t chunkID, uint32_t* size) = 0;

    /** Writes the chunk into `data`; when `capacity` is too small, only `*size` is set and the
        answer is bufferTooSmall. */
    virtual Result getChunk (uint32_t chunkID, void* data, uint32_t capacity, uint32_t* size) = 0;
    virtual Result setChunk (uint32_t chunkID, const void* data, uint32_t size) = 0;
};

} // namespace aaxlayer
