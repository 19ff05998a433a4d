// The link bar and the five images compiled into the plug-in.

#include "tests/editor/EditorFixture.h"

#include "SonavexBinaryData.h"

namespace
{
    // The bytes of one compiled-in PNG with the pixel size it must decode to. An image of other
    // dimensions needs its row below changed with it.
    struct Resource { const char* name; const char* data; int size; int width, height; };

    const Resource resources[] {
        { "logo_emblem.png",  SonavexImages::logo_emblem_png,  SonavexImages::logo_emblem_pngSize,  472, 469 },
        { "icon_social.png",  SonavexImages::icon_social_png,  SonavexImages::icon_social_pngSize,  250, 250 },
        { "icon_profile.png", SonavexImages::icon_profile_png, SonavexImages::icon_profile_pngSize, 139, 128 },
        { "icon_code.png",    SonavexImages::icon_code_png,    SonavexImages::icon_code_pngSize,    120, 120 },
        { "wordmark.png",     SonavexImages::wordmark_png,     SonavexImages::wordmark_pngSize,     1096, 83 },
    };

    // In button order: entry i is compared with the component ID of getLinkButton (i) and with the
    // URL that a click on it opens.
    const juce::String linkTargets[SocialButtons::numLinks] {
        SONAVEX_LINK_WEBSITE, SONAVEX_LINK_SOCIAL, SONAVEX_LINK_PROFILE, SONAVEX_LINK_CODE
    };

    float alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); }
}

// Replaces the bar's openLink with a recorder, so a click leaves its URL in `opened` instead of
// starting a browser.
class SocialButtonsTest : public EditorFixture
{
protected:
    SocialButtons bar;
    juce::StringArray opened;

    void SetUp() override
    {
        // toString (true) keeps the query parameters, so the recorded text can be compared with
        // the whole link.
        bar.openLink = [this] (const juce::URL& url) { opened.add (url.toString (true)); return true; };
        bar.setSize (894, 35);
    }
};

TEST_F (SocialButtonsTest, ImagesArePngsOfTheirSizesWithEightBitRgba)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        // The 8 signature bytes and the 25 of the IHDR chunk make 33. A shorter resource ends the
        // test here, before the reads at 24 and 25.
        ASSERT_GT (r.size, 33);
        const auto* bytes = reinterpret_cast<const juce::uint8*> (r.data);
        // Byte 0 of the signature is not ASCII, so the text comparison starts at byte 1.
        EXPECT_EQ (juce::String::fromUTF8 (r.data + 1, 3), "PNG");
        // The IHDR data starts at byte 16: four bytes of width, four of height, then the bit depth
        // at 24 and the colour type at 25.
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], 6) << "colour type: RGB with alpha";

        const auto image = juce::ImageCache::getFromMemory (r.data, r.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.width);
        EXPECT_EQ (image.getHeight(), r.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST_F (SocialButtonsTest, ButtonsCarryTheirLinksAndTooltips)
{
    const juce::String tooltips[] {
        "Visit Calverin's audio web site at \"" SONAVEX_MAKER_SITE_DOMAIN "\"",
        "Like or connect with us on Facebook",
        "See our profile on Linked.In (TM)",
        "Find resources on Github",
    };

    // An exact count, so the wordmark cannot be a child component beside the buttons. It is an
    // assertion because the loop below indexes the children.
    ASSERT_EQ (bar.getNumChildComponents(), SocialButtons::numLinks);

    for (int i = 0; i < SocialButtons::numLinks; ++i)
    {
        auto* button = bar.getLinkButton (i);
        EXPECT_EQ (bar.getChildComponent (i), button);
        EXPECT_EQ (button->getComponentID(), linkTargets[i]);
        EXPECT_EQ (button->getTooltip(), tooltips[i]);
        EXPECT_TRUE (button->getName().isEmpty());
    }

    // These two look at the expected text. The loop compares with whatever the domain macro
    // expands to; the literals pin that value.
    EXPECT_TRUE (tooltips[0].contains ("Calverin"));
    EXPECT_TRUE (tooltips[0].contains ("\"calverin.audio\"")) << "the site's domain, in double quotes";
    EXPECT_FALSE (bar.isOpaque());
}

TEST_F (SocialButtonsTest, AClickOpensExactlyThatButtonsLink)
{
    for (int i = 0; i < SocialButtons::numLinks; ++i)
    {
        opened.clear();
        // triggerClick posts the click as a message, so nothing has happened yet when it returns
        // and the loop has to be pumped.
        bar.getLinkButton (i)->triggerClick();

        ASSERT_TRUE (pumpUntil ([&] { return ! opened.isEmpty(); })) << "button " << i;
        // Pumping on after the first link gives a second one time to arrive, which the comparison
        // with a one-element array would then catch.
        pumpMessages (10);
        EXPECT_EQ (opened, juce::StringArray (linkTargets[i])) << "button " << i;
    }
}

TEST_F (SocialButtonsTest, AnEmptyLinkOpensNothing)
{
    // The component ID is where a button's link lives, so clearing it leaves button 2 without a
    // target.
    bar.getLinkButton (2)->setComponentID ({});
    bar.getLinkButton (2)->triggerClick();
    // There is no event to wait for when nothing should happen, so this pumps for a fixed time in
    // which the click is delivered.
    pumpMessages (50);
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (SocialButtonsTest, TheWholeSquareIsClickableTransparentCornersIncluded)
{
    for (int i = 0; i < SocialButtons::numLinks; ++i)
    {
        // Called through the base class, where hitTest is public; the call is virtual and still
        // reaches the button's own version.
        juce::Component* button = bar.getLinkButton (i);
        const auto w = button->getWidth(), h = button->getHeight();

        for (const auto& corner : { juce::Point<int> (0, 0), { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
            EXPECT_TRUE (button->hitTest (corner.x, corner.y)) << "button " << i << " at " << corner.toString();
    }

    // The code icon is a disc: its corners are transparent and still count.
    const auto icon = juce::ImageCache::getFromMemory (SonavexImages::icon_code_png, SonavexImages::icon_code_pngSize);
    // Confirms the premise: without a transparent corner in this image, the hit tests above would
    // not show that transparency is ignored.
    EXPECT_EQ (alphaAt (icon, 0, 0), 0.0f);
}

TEST_F (SocialButtonsTest, HoverAndPressDimTheImageToSeventyPercent)
{
    auto* button = bar.getLinkButton (3);
    const auto centre = button->getLocalBounds().getCentre();

    const auto alphaInState = [&] (juce::Button::ButtonState state)
    {
        button->setState (state);
        const auto shot = button->createComponentSnapshot (button->getLocalBounds(), true, 1.0f);
        return alphaAt (shot, centre.x, centre.y);
    };

    const auto normal = alphaInState (juce::Button::buttonNormal);
    // The centre must be nearly opaque, so that the ratios below measure the dimming and never
    // divide by zero.
    ASSERT_GT (normal, 0.95f);
    EXPECT_NEAR (alphaInState (juce::Button::buttonOver) / normal, 0.7f, 0.02f);
    EXPECT_NEAR (alphaInState (juce::Button::buttonDown) / normal, 0.7f, 0.02f);
}

TEST_F (SocialButtonsTest, WordmarkSitsAgainstTheRightEdgeScaledToTheBarHeight)
{
    // Two widths show that the wordmark follows the right edge: its left end is expected near 432
    // in the first and near 1038 in the second.
    for (const auto width : { 894, 1500 })
    {
        bar.setSize (width, 35);
        const auto shot = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);

        // 1096 x 83 scaled by 35/83: about 462 px wide against the right edge.
        const auto wordmarkLeft = width - 462;
        auto inkBetween = 0.0f, inkRight = 0.0f;

        for (int y = 0; y < 35; ++y)
        {
            // Scans from the end of the four 35 px squares, x = 140, to just short of the
            // wordmark. The exact width is 462.17 px, so its edge can touch the column before
            // wordmarkLeft; the margin of 2 leaves that out.
            for (int x = 4 * 35; x < wordmarkLeft - 2; ++x)
                inkBetween = juce::jmax (inkBetween, alphaAt (shot, x, y));

            for (int x = width - 40; x < width; ++x)
                inkRight = juce::jmax (inkRight, alphaAt (shot, x, y));
        }

        EXPECT_EQ (inkBetween, 0.0f) << "width " << width << ": nothing between the buttons and the wordmark";
        EXPECT_GT (inkRight, 0.9f) << "width " << width << ": the wordmark's last letter";
    }
}
