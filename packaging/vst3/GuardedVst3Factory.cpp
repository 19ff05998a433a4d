/*
 * Exports the module's entry point and puts a guarding factory before JUCE's. GetPluginFactory
 * wraps JUCE's factory once and shares it while references remain. When a host creates a class,
 * createInstance first looks up its category: audio components are created, wrapped and then
 * queried for the wanted interface, other classes go straight to the inner factory.
 */
#include "packaging/vst3/GuardedVst3Factory.h"

#include "packaging/vst3/GuardedVst3Component.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstring>

using namespace Steinberg;

// JUCE's GetPluginFactory, renamed by JuceFactoryEntryRename.h.
extern "C" IPluginFactory* PLUGIN_API sonavexJuceVst3Factory();

namespace
{
    // Not a counted reference: it only finds the living factory, and the destructor clears it.
    GuardedVst3Factory* moduleFactory = nullptr;
}

GuardedVst3Factory::GuardedVst3Factory (IPluginFactory3* juceFactory) : inner (juceFactory) {}

GuardedVst3Factory::~GuardedVst3Factory()
{
    if (moduleFactory == this)
        moduleFactory = nullptr;

    inner->release();
}

uint32 PLUGIN_API GuardedVst3Factory::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return (uint32) remaining;
}

tresult PLUGIN_API GuardedVst3Factory::queryInterface (const TUID interfaceId, void** obj)
{
    using FUnknownPrivate::iidEqual;

    // These four interfaces form one inheritance chain, so a single pointer serves them all.
    // Others are refused, not passed inward, which keeps the inner factory out of the host's
    // hands.
    if (iidEqual (interfaceId, IPluginFactory3::iid) || iidEqual (interfaceId, IPluginFactory2::iid)
         || iidEqual (interfaceId, IPluginFactory::iid) || iidEqual (interfaceId, FUnknown::iid))
    {
        *obj = static_cast<IPluginFactory3*> (this);
        addRef();
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

bool GuardedVst3Factory::isComponentClass (FIDString cid)
{
    for (int32 i = 0; i < inner->countClasses(); ++i)
    {
        PClassInfo info {};

        // The class ID is 16 raw bytes despite its string type, hence memcmp. The category
        // comparison is bounded by the field's size, so a full field without a terminator is not
        // overrun.
        if (inner->getClassInfo (i, &info) == kResultOk && std::memcmp (info.cid, cid, sizeof (TUID)) == 0)
            return std::strncmp (info.category, kVstAudioEffectClass, sizeof (info.category)) == 0;
    }

    return false;
}

tresult PLUGIN_API GuardedVst3Factory::createInstance (FIDString cid, FIDString interfaceId, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    if (cid == nullptr || interfaceId == nullptr || ! isComponentClass (cid))
        return inner->createInstance (cid, interfaceId, obj);

    *obj = nullptr;
    void* component = nullptr;
    // Asks for IComponent whatever the host wanted, as that is what wrap() takes; the host's
    // interface is queried on the guard below.
    const auto created = inner->createInstance (cid, Vst::IComponent::iid, &component);

    if (created != kResultOk || component == nullptr)
        return created;

    auto* guard = GuardedVst3Component::wrap (static_cast<Vst::IComponent*> (component));

    // No release of component here: wrap() has already given up its reference.
    if (guard == nullptr)
        return kNoInterface;

    TUID requested;
    std::memcpy (requested, interfaceId, sizeof (TUID));
    // The guard starts with one reference; a successful query makes it two and the release leaves
    // the host's one. After a failed query the release takes it to zero, destroying guard and
    // component.
    const auto result = guard->queryInterface (requested, obj);
    guard->release();
    return result;
}

// The module's entry: like JUCE's, it creates the factory on the first call and hands out that
// one, with a reference more, afterwards (until the host has released it).
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // True on the first call and again once the last reference is gone: after two calls and two
    // releases, a third call builds a new factory.
    if (moduleFactory == nullptr)
    {
        auto* juceFactory = sonavexJuceVst3Factory();
        void* factory3 = nullptr;

        if (juceFactory == nullptr || juceFactory->queryInterface (IPluginFactory3::iid, &factory3) != kResultOk)
            return juceFactory;

        juceFactory->release(); // the reference GetPluginFactory handed over; factory3 holds one
        moduleFactory = new GuardedVst3Factory (static_cast<IPluginFactory3*> (factory3));
    }
    else
    {
        moduleFactory->addRef();
    }

    return moduleFactory;
}
