#pragma once

// Force-included into JUCE's VST3 client translation unit only (packaging/CMakeLists.txt). JUCE
// declares and defines the exported GetPluginFactory there; this turns each into a declaration
// of an unused name that is never defined (so nothing extra is exported; the line number keeps
// the two names apart) followed by sonavexJuceVst3Factory, which keeps JUCE's body and C linkage
// but is not exported. GuardedVst3Factory.cpp wraps it behind the module's GetPluginFactory.
#define SONAVEX_JOIN_NAME(a, b) SONAVEX_JOIN_NAME_EXPANDED (a, b)
#define SONAVEX_JOIN_NAME_EXPANDED(a, b) a##b
#define GetPluginFactory() \
    SONAVEX_JOIN_NAME (sonavexUnusedJuceFactoryExport, __LINE__)(); \
    Steinberg::IPluginFactory* PLUGIN_API sonavexJuceVst3Factory()
