#pragma once

#include <cstdint>

namespace aaxlayer
{

/** The answer of every call across the module boundary. */
enum Result : int32_t
{
    ok               =  0,
    unknownParameter = -1,   // no parameter has this identifier
    unknownChunk     = -2,   // no chunk has this type
    invalidChunk     = -3,   // the chunk's content cannot be read
    bufferTooSmall   = -4,   // the caller's buffer cannot hold the answer
    invalidArgument  = -5,   // a null pointer or an index out of range
    notAvailable     = -6,   // the call is valid but there is nothing to give
    busy             = -7    // objects of the module are still alive
};

} // namespace aaxlayer
