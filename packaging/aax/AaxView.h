#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "packaging/aax/AaxViewComponent.h"
#include "packaging/aax/layer/EffectView.h"

class AaxParameters;

// The view object of one AAX plug-in instance: creates the editor when the host opens the
// view and destroys it when the host closes it. Message thread only.
class AaxView final : public aaxlayer::EffectView
{
public:
    AaxView();
    ~AaxView() override;

    /** The effect's ViewCreator. */
    static aaxlayer::EffectView* create();

    aaxlayer::Result initialise (aaxlayer::EffectParameters* parameters) override;
    aaxlayer::Result open (void* nativeParent) override;
    aaxlayer::Result close() override;
    aaxlayer::Result getSize (int32_t* width, int32_t* height) const override;
    void idle() override;

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    AaxParameters* owner = nullptr;
    std::unique_ptr<AaxViewComponent> contents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AaxView)
};
