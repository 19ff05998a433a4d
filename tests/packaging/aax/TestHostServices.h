/*
 * Answers a plug-in instance's questions with the values given at construction and stores what it
 * reports back. One mutex guards the reports and the view size, so calls may come from different
 * threads.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "packaging/aax/layer/HostServices.h"

// The host's side of one instance: fixed sample rate and stem formats, and a record of every
// parameter value and view size the plug-in reported (the host's displays).
class TestHostServices final : public aaxlayer::HostServices
{
public:
    TestHostServices (double rate, uint32_t inputFormat, uint32_t outputFormat)
        : sampleRate (rate), input (inputFormat), output (outputFormat) {}

    double getSampleRate() const override            { return sampleRate; }
    uint32_t getInputStemFormat() const override     { return input; }
    uint32_t getOutputStemFormat() const override    { return output; }

    void parameterChanged (const char* identifier, double normalisedValue) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Keeps the latest value per identifier while numReports counts every call: two reports
        // for one parameter leave one entry and a count of 2.
        reported[identifier] = normalisedValue;
        ++numReports;
    }

    void beginParameterEdit (const char*) override   {}
    void endParameterEdit (const char*) override     {}

    void viewSizeChanged (int32_t width, int32_t height) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        viewWidth = width;
        viewHeight = height;
    }

    void clearReports()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The view size stays as last reported.
        reported.clear();
        numReports = 0;
    }

    // Public so that a reader of the fields below can hold it while reports may still arrive.
    std::mutex mutex;
    std::map<std::string, double> reported;
    int numReports = 0;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;

private:
    double sampleRate;
    uint32_t input, output;
};
