/*
 * Offers the host JUCE's list of classes unchanged while deciding itself how an instance is made.
 * Information calls read through the one inner pointer, which is owned from construction to
 * destruction; createInstance alone steps in, using isComponentClass to pick what gets wrapped.
 */
#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <vector>

// The module's factory: JUCE's own, forwarded call for call, except that the components it
// creates are handed out behind a GuardedVst3Component.
class GuardedVst3Factory : public Steinberg::IPluginFactory3
{
public:
    /** Takes over one reference to JUCE's factory. */
    explicit GuardedVst3Factory (Steinberg::IPluginFactory3* juceFactory);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    Steinberg::int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override { return inner->getClassInfo (index, info); }
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override { return inner->getClassInfo2 (index, info); }
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override { return inner->getClassInfoUnicode (index, info); }
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override { return inner->setHostContext (context); }
    // The host receives its interface from the guard, with one reference that it must release.
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString interfaceId, void** obj) override;

private:
    // Private, so that only release() can end the factory; it also frees the module's shared slot
    // for a later GetPluginFactory.
    virtual ~GuardedVst3Factory();
    // False also for an unknown class ID, which leaves the error to the inner factory.
    bool isComponentClass (Steinberg::FIDString cid);

    std::atomic<int> refCount { 1 };
    // Never null in use: the constructor stores it without a test, so it must be given a valid
    // factory.
    Steinberg::IPluginFactory3* inner;
};
