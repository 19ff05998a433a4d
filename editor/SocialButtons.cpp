/*
 * Shows a row of image buttons over a wordmark, each with its own link. A table row supplies a
 * button's image, target and tooltip. The constructor stores the target as the button's component
 * ID and the click handler reads it back from there, so a click needs no search of the table.
 */
#include "editor/SocialButtons.h"

#include "SonavexBinaryData.h"

namespace
{
    constexpr int buttonInset = 3;
    constexpr float opacityNormal = 1.0f;
    constexpr float opacityHoverOrDown = 0.7f;
    constexpr float wholeAreaClickable = 0.0f;   // alpha threshold of the hit test
    // Zero alpha means no tint: the images keep their own colours.
    const juce::Colour noOverlay { 0x00ffffff };

    struct Link
    {
        const char* imageData;
        int imageSize;
        const char* target;
        const char* tooltip;
    };

    // The array size is fixed by numLinks. An extra row fails to compile, while a missing one
    // would leave null pointers for the constructor to use.
    const Link links[SocialButtons::numLinks] {
        { SonavexImages::logo_emblem_png,  SonavexImages::logo_emblem_pngSize,  SONAVEX_LINK_WEBSITE,
          "Visit Calverin's audio web site at \"" SONAVEX_MAKER_SITE_DOMAIN "\"" },
        { SonavexImages::icon_social_png,  SonavexImages::icon_social_pngSize,  SONAVEX_LINK_SOCIAL,
          "Like or connect with us on Facebook" },
        { SonavexImages::icon_profile_png, SonavexImages::icon_profile_pngSize, SONAVEX_LINK_PROFILE,
          "See our profile on Linked.In (TM)" },
        { SonavexImages::icon_code_png,    SonavexImages::icon_code_pngSize,    SONAVEX_LINK_CODE,
          "Find resources on Github" }
    };
}

SocialButtons::SocialButtons()
{
    setOpaque (false);

    for (const auto& link : links)
    {
        auto* button = linkButtons.add (new juce::ImageButton());
        button->addListener (this);

        const auto image = juce::ImageCache::getFromMemory (link.imageData, link.imageSize);
        // The flags leave the button's size to resized(), scale the image with the button and keep
        // its proportions. The three states share one image and differ in opacity.
        button->setImages (false, true, true,
                           image, opacityNormal, noOverlay,
                           image, opacityHoverOrDown, noOverlay,
                           image, opacityHoverOrDown, noOverlay,
                           wholeAreaClickable);

        button->setComponentID (link.target);
        button->setTooltip (TRANS (link.tooltip));
        addAndMakeVisible (button);
    }
}

SocialButtons::~SocialButtons()
{
    for (auto* button : linkButtons)
        button->removeListener (this);
}

void SocialButtons::paint (juce::Graphics& g)
{
    // The cache keeps the decoded image: only the first paint decodes it.
    const auto wordmark = juce::ImageCache::getFromMemory (SonavexImages::wordmark_png,
                                                           SonavexImages::wordmark_pngSize);
    // Fits the wordmark inside the bounds against the right edge, as the buttons fill up from the
    // left.
    g.drawImage (wordmark, getLocalBounds().toFloat(), juce::RectanglePlacement::xRight);
}

void SocialButtons::resized()
{
    auto area = getLocalBounds();

    // Each button gets a slot as wide as the component is high: at height 30, the inset of 3 per
    // side leaves 24 by 24. When the width runs out, later slots shrink to nothing.
    for (auto* button : linkButtons)
        button->setBounds (area.removeFromLeft (getHeight()).reduced (buttonInset));
}

void SocialButtons::buttonClicked (juce::Button* button)
{
    const juce::URL url (button->getComponentID());

    // With an empty target or no callback set, a click does nothing.
    if (! url.isEmpty() && openLink != nullptr)
        openLink (url);
}
