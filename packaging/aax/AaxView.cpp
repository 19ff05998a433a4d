/*
 * Runs the plug-in window of one AAX instance for the host. initialise has to supply the
 * parameters object before open can build the contents; from then on, editor size changes go
 * through that object's notifyViewSize. close and the destructor both drop the contents, and open
 * works again afterwards.
 */
#include "packaging/aax/AaxView.h"

#include "packaging/aax/AaxModuleState.h"
#include "packaging/aax/AaxParameters.h"

using namespace aaxlayer;

AaxView::AaxView()
{
    AaxModuleState::objectCreated();
}

AaxView::~AaxView()
{
    contents.reset();
    AaxModuleState::objectDestroyed();
}

EffectView* AaxView::create()
{
    return new AaxView();
}

Result AaxView::initialise (EffectParameters* parameters)
{
    // A null pointer and an object of another type both leave owner null, which open then refuses.
    owner = dynamic_cast<AaxParameters*> (parameters);
    return owner != nullptr ? ok : invalidArgument;
}

Result AaxView::open (void* nativeParent)
{
    if (owner == nullptr)
        return notAvailable;

    if (contents != nullptr)
        return ok;

    // One editor per processor: a second view of the same instance stays closed.
    if (owner->getProcessor().getActiveEditor() != nullptr)
        return notAvailable;

    // The callback holds this pointer rather than the view, and the contents' constructor can
    // already call it, before `contents` is assigned.
    auto* parameters = owner;
    contents = std::make_unique<AaxViewComponent> (parameters->getProcessor(),
                                                   [parameters] (int width, int height) { parameters->notifyViewSize (width, height); });

    // A processor that creates no editor leaves nothing to show.
    if (contents->getEditor() == nullptr)
    {
        contents.reset();
        return notAvailable;
    }

    contents->setVisible (true);
    contents->addToDesktop (0, nativeParent);
    owner->notifyViewSize (contents->getWidth(), contents->getHeight());
    return ok;
}

Result AaxView::close()
{
    contents.reset();
    return ok;
}

Result AaxView::getSize (int32_t* width, int32_t* height) const
{
    if (width == nullptr || height == nullptr)
        return invalidArgument;

    if (contents == nullptr)
        return notAvailable;

    *width = contents->getWidth();
    *height = contents->getHeight();
    return ok;
}

void AaxView::idle()
{
   #if ! JUCE_WINDOWS
    // On Windows the host's own message loop delivers JUCE's messages; elsewhere nothing runs
    // JUCE's loop but these calls.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
   #endif
}
