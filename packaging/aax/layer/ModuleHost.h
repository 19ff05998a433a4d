#pragma once

namespace aaxlayer
{

/** The host as a whole, handed over by ACFStartup and withdrawn by ACFShutdown. */
class ModuleHost
{
public:
    virtual const char* getHostName() const = 0;

protected:
    ~ModuleHost() = default;
};

} // namespace aaxlayer
