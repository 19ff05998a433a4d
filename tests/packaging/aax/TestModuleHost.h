/*
 * Answers the module's query for a host name with a constant.
 */
#pragma once

#include "packaging/aax/layer/ModuleHost.h"

class TestModuleHost final : public aaxlayer::ModuleHost
{
public:
    const char* getHostName() const override { return "Sonavex test host"; }
};
