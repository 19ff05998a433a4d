/*
 * Listens to the parameters that have a control port and turns their changes into calls of the two
 * host callbacks. The constructor builds a table indexed by parameter index, and both listener
 * methods look up their port there. A value passes three filters before it is written: it has a
 * route, it is on the message thread, and it did not come from the host.
 */
#include "packaging/lv2/Lv2ParameterReporter.h"

#include "packaging/lv2/Lv2ControlPortTable.h"

Lv2ParameterReporter::Lv2ParameterReporter (juce::AudioProcessor& processor, const PortOfParameter& portOf,
                                            std::function<bool()> comesFromHostIn, WritePort writePortIn,
                                            TouchPort touchPortIn)
    : comesFromHost (std::move (comesFromHostIn)),
      writePort (std::move (writePortIn)),
      touchPort (std::move (touchPortIn))
{
    const auto& parameters = processor.getParameters();
    // Sized for all parameters so that a parameter's index finds its route directly; those without
    // a port keep a null parameter.
    routes.resize (static_cast<size_t> (parameters.size()));
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto port = ranged != nullptr ? portOf (ranged->getParameterID()) : -1;
        if (port < 0)
            continue;
        // The route is stored before the listener is added, so a callback that arrives at once
        // finds it.
        routes[static_cast<size_t> (parameter->getParameterIndex())] = { ranged, static_cast<std::uint32_t> (port) };
        parameter->addListener (this);
    }
}

Lv2ParameterReporter::~Lv2ParameterReporter()
{
    // Removes the listener from exactly the parameters it was added to.
    for (const auto& route : routes)
        if (route.parameter != nullptr)
            route.parameter->removeListener (this);
}

const Lv2ParameterReporter::Route* Lv2ParameterReporter::routeOf (int parameterIndex) const noexcept
{
    if (parameterIndex < 0 || static_cast<size_t> (parameterIndex) >= routes.size())
        return nullptr;
    const auto& route = routes[static_cast<size_t> (parameterIndex)];
    return route.parameter != nullptr ? &route : nullptr;
}

bool Lv2ParameterReporter::isOnMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void Lv2ParameterReporter::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto* route = routeOf (parameterIndex);
    if (route == nullptr || ! isOnMessageThread() || comesFromHost())
        return;

    const auto kind = Lv2ControlPortTable::kindOf (route->parameter->getParameterID());
    // Listeners receive the normalised 0 to 1 value; it becomes the parameter's plain value first,
    // then the port's unit.
    const auto plain = route->parameter->convertFrom0to1 (newValue);
    writePort (route->port, Lv2ControlPortTable::toPortValue (kind, plain));
}

void Lv2ParameterReporter::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    const auto* route = routeOf (parameterIndex);
    // An empty touchPort means the host takes no touches, and calling an empty std::function would
    // throw.
    if (route == nullptr || ! touchPort || ! isOnMessageThread())
        return;
    touchPort (route->port, gestureIsStarting);
}
