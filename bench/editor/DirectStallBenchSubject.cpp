/*
 * Supplies the benchmark with the linked-in processor; it ignores the arguments and sets no error.
 */
#include "StallBenchSubject.h"

#include "DirectProcessorSubject.h"

StallBenchSubject StallBenchSubject::make (const juce::StringArray&, juce::String&)
{
    StallBenchSubject made;
    made.subject = std::make_unique<DirectProcessorSubject>();
    made.name = "processor, called directly";
    // The processor's code is in the executable itself.
    made.module = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    made.boundaries = { "DirectProcessorSubject::process" };
    return made;
}
