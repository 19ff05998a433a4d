/*
 * Supplies the benchmark with the VST3 bundle named by the first argument; without one, the
 * subject stays empty.
 */
#include "StallBenchSubject.h"

#include "HostedVst3Subject.h"

StallBenchSubject StallBenchSubject::make (const juce::StringArray& arguments, juce::String& error)
{
    StallBenchSubject made;

    if (arguments.isEmpty())
    {
        error = "give the Sonavex.vst3 bundle";
        return made;
    }

    // A relative path is resolved against the working directory; an absolute one is taken as it
    // is.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    made.subject = HostedVst3Subject::load (bundle, error);
    made.name = "VST3 in JUCE's hosting";
    made.module = HostedVst3Subject::getModuleFile (bundle).getFullPathName().toStdString();
    made.boundaries = { "juce::JuceVST3Component::" };
    return made;
}
