#pragma once

#include "packaging/aax/layer/EffectDescriptor.h"
#include "packaging/aax/layer/HostFeatures.h"

namespace aaxlayer
{

/** Host-owned description of the whole plug-in package, filled by ACFRegisterPlugin. */
class EffectCollection
{
public:
    /** A new effect descriptor owned by the host; pass it back through addEffect. */
    virtual EffectDescriptor* newDescriptor() = 0;
    virtual Result addEffect (const char* effectID, EffectDescriptor* descriptor) = 0;
    virtual Result setManufacturerName (const char* name) = 0;
    virtual Result addPackageName (const char* name) = 0;
    virtual Result setPackageVersion (uint32_t version) = 0;

    /** The host's stem-format information, or null for a host that gives none. */
    virtual const HostFeatures* getHostFeatures() const = 0;

protected:
    ~EffectCollection() = default;
};

} // namespace aaxlayer
