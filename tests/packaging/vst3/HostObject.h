/*
 * Implements FUnknown once for host objects that expose one or several interfaces. queryInterface
 * compares the requested id with FUnknown, then with the listed interfaces in order, and found()
 * adds the reference that the caller must later release.
 */
#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

// Reference counting and interface lookup for the objects the test host hands to the plug-in.
// Created with a count of 1 (wrap them in Steinberg::owned); deleted when the count reaches 0.
template <typename FirstInterface, typename... OtherInterfaces>
class HostObject : public FirstInterface, public OtherInterfaces...
{
public:
    HostObject() = default;
    HostObject (const HostObject&) = delete;
    HostObject& operator= (const HostObject&) = delete;
    // Virtual because release() deletes through this base and must run the derived destructor.
    virtual ~HostObject() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override
    {
        // Each listed interface brings its own FUnknown base; always going through the first gives
        // one stable identity pointer.
        if (Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::FUnknown::iid))
            return found (static_cast<FirstInterface*> (this), obj);

        if (Steinberg::FUnknownPrivate::iidEqual (requested, FirstInterface::iid))
            return found (static_cast<FirstInterface*> (this), obj);

        // The fold stops matching once a result is found, so at most one reference is added.
        // Without further interfaces it expands to nothing.
        Steinberg::tresult result = Steinberg::kNoInterface;
        ((result == Steinberg::kNoInterface && Steinberg::FUnknownPrivate::iidEqual (requested, OtherInterfaces::iid)
              ? (void) (result = found (static_cast<OtherInterfaces*> (this), obj))
              : (void) 0), ...);

        if (result != Steinberg::kResultOk)
            *obj = nullptr;

        return result;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        // Kept in a local because the member no longer exists after the delete.
        const auto remaining = --refCount;

        if (remaining == 0)
            delete this;

        return remaining;
    }

private:
    template <typename Interface>
    Steinberg::tresult found (Interface* object, void** obj)
    {
        addRef();
        *obj = object;
        return Steinberg::kResultOk;
    }

    std::atomic<Steinberg::uint32> refCount { 1 };
};
