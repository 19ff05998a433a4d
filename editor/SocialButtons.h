#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The editor's link bar: the strip along its bottom with four image buttons on the left that open
// the maker's pages in the default browser, and the maker's wordmark against the right edge.
//
// Each button carries its link target as its component ID; there is no other table of addresses.
// The targets are build settings (SONAVEX_LINK_*), checked at configure time to be plain http(s)
// URLs, because the browser launch hands them to a shell command.
class SocialButtons : public juce::Component,
                      public juce::Button::Listener
{
public:
    SocialButtons();
    ~SocialButtons() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Opens a link; by default in the system's default browser. Tests replace it to see which
        URL a click asks for without starting a browser. The result is ignored. */
    std::function<bool (const juce::URL&)> openLink { [] (const juce::URL& url)
                                                      { return url.launchInDefaultBrowser(); } };

    static constexpr int numLinks = 4;

    /** The link buttons, left to right: the maker's site, social network, professional network
        and code hosting. */
    juce::ImageButton* getLinkButton (int index) const noexcept { return linkButtons[index]; }

private:
    juce::OwnedArray<juce::ImageButton> linkButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SocialButtons)
};
