/*
 * Checks the rules behind the tour, from page order and arrow keys to transitions, footer buttons
 * and wording, by calling free functions with plain values. No widget or window is needed, so a
 * failure here points at the rule and not at the screen that uses it. The navigation rules are
 * written as tables of cases, one row per situation, and a failing row prints its page numbers.
 * The last test checks the texts and picture settings that the pages are filled from.
 */
#include "Quillmark/UI/Tour/WelcomeTourNavigation.hpp"
#include "Quillmark/UI/Tour/WelcomeTourContent.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Page = WelcomeTourPage;

// The order is welcome, release, upload, yours. Each row names both neighbours of a page, with
// std::nullopt where the tour ends, so a step past either end gives no page and does not wrap
// round.
TEST(WelcomeTourNavigation, PagesStepOneAtATimeWithoutWrapping) {
    struct Case {
        Page page;
        std::optional<Page> next;
        std::optional<Page> previous;
    };
    const Case cases[] = {
        {Page::welcome, Page::release, std::nullopt},
        {Page::release, Page::upload, Page::welcome},
        {Page::upload, Page::yours, Page::release},
        {Page::yours, std::nullopt, Page::upload},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextTourPage(c.page), c.next) << int(c.page);
        EXPECT_EQ(previousTourPage(c.page), c.previous) << int(c.page);
        // Converting to int and back must return the same page, which ties the enum's values to
        // the positions 0 to 3. The calls after the loop try the numbers just outside that range.
        EXPECT_EQ(welcomeTourPage(int(c.page)), c.page);
    }
    EXPECT_EQ(welcomeTourPage(-1), std::nullopt);
    EXPECT_EQ(welcomeTourPage(4), std::nullopt);
}

// An outcome says whether the tour keeps the key, then which page to go to, if any. Left on the
// first page gives {true, std::nullopt}: the key is used up although nothing moves. Only a key
// that is not an arrow gives false.
TEST(WelcomeTourNavigation, ArrowsAreKeptEvenAtTheEndsAndOtherKeysPassOn) {
    struct Case {
        Page page;
        TourKey key;
        TourKeyOutcome outcome;
    };
    const Case cases[] = {
        {Page::welcome, TourKey::leftArrow, {true, std::nullopt}},
        {Page::welcome, TourKey::rightArrow, {true, Page::release}},
        {Page::upload, TourKey::leftArrow, {true, Page::release}},
        {Page::yours, TourKey::rightArrow, {true, std::nullopt}},
        {Page::yours, TourKey::other, {false, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tourKeyOutcome(c.page, c.key), c.outcome) << int(c.page) << " " << int(c.key);
}

// The first three rows each lack one condition for movement: a page already shown, a window, or a
// different target page. When all hold, the page order sets the direction, whatever the distance,
// and reduced motion turns either direction into a fade.
TEST(WelcomeTourNavigation, OnlyAChangeOnScreenAnimatesAndReducedMotionFades) {
    struct Case {
        bool hostHasPage;
        bool inWindow;
        Page from;
        Page to;
        bool reduceMotion;
        TourTransition expected;
    };
    const Case cases[] = {
        {false, true, Page::welcome, Page::welcome, false, TourTransition::none}, // the first page
        {true, false, Page::welcome, Page::release, false, TourTransition::none}, // not in a window
        {true, true, Page::upload, Page::upload, false, TourTransition::none},    // the same page again
        {true, true, Page::welcome, Page::release, false, TourTransition::pushFromRight},
        {true, true, Page::yours, Page::upload, false, TourTransition::pushFromLeft},
        {true, true, Page::welcome, Page::yours, false, TourTransition::pushFromRight}, // a dot several pages on
        {true, true, Page::yours, Page::upload, true, TourTransition::fade},
        {true, true, Page::welcome, Page::release, true, TourTransition::fade},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tourTransition(c.hostHasPage, c.inWindow, c.from, c.to, c.reduceMotion), c.expected)
            << int(c.from) << "→" << int(c.to);
}

// Whether an app is connected changes only the title of the last page's primary button, from
// "Connect Your App" to "Done"; both finish the tour. The lists are compared in order, so a
// swapped pair of buttons fails as well.
TEST(WelcomeTourNavigation, FooterOffersEachPageItsOwnButtons) {
    using Kind = TourFooterItem::Kind;
    using Action = TourFooterItem::Action;
    using Items = std::vector<TourFooterItem>;
    // Shared by the two middle pages, which are tried with different values of hasApps to show
    // that it makes no difference there.
    const Items skipBackContinue{{Kind::skip, "Skip Tour", Action::finish},
                                 {Kind::back, "Back", Action::back},
                                 {Kind::primary, "Continue", Action::next}};
    struct Case {
        Page page;
        bool hasApps;
        Items items;
    };
    const Case cases[] = {
        {Page::welcome,
         false,
         {{Kind::caption, "Takes about a minute", Action::none}, {Kind::primary, "Get Started", Action::next}}},
        {Page::release, false, skipBackContinue},
        {Page::upload, true, skipBackContinue},
        {Page::yours, false, {{Kind::back, "Back", Action::back}, {Kind::primary, "Connect Your App", Action::finish}}},
        {Page::yours, true, {{Kind::back, "Back", Action::back}, {Kind::primary, "Done", Action::finish}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tourFooterItems(c.page, c.hasApps), c.items) << int(c.page) << " " << c.hasApps;
}

TEST(WelcomeTourContent, DotsAndPagesSayWhatTheyShow) {
    // The index counts from 0 and the label from 1, so index 3 of 4 reads "Page 4 of 4".
    EXPECT_EQ(tourDotLabel(0, 4), "Page 1 of 4");
    EXPECT_EQ(tourDotLabel(3, 4), "Page 4 of 4");

    // The sentence brings its own leading space, so it can be appended straight to the body text,
    // and an empty host list adds nothing, not even a stray space.
    EXPECT_EQ(uploadHostSentence({}), "");
    EXPECT_EQ(uploadHostSentence({"Cloudflare"}), " Using Cloudflare? Quillmark can upload them for you instead.");
    const std::string upload = tourPageContent(Page::upload).body;
    const std::string ending = "when it's live. Using Cloudflare or FTP? Quillmark can upload them for you instead.";
    // Without this guard a shorter body would make the unsigned subtraction below wrap to a huge
    // position, and substr would throw instead of reporting a plain failure.
    ASSERT_GE(upload.size(), ending.size());
    EXPECT_EQ(upload.substr(upload.size() - ending.size()), ending);

    const auto welcome = tourPageContent(Page::welcome);
    EXPECT_EQ(welcome.chips, (std::vector<std::string>{"No account", "No server", "Made for Sparkle"}));
    EXPECT_EQ(welcome.artwork.scene, TourArtworkSpec::Scene::quill);
    const auto yours = tourPageContent(Page::yours);
    // Stops the test before the index below could read past the end of a shorter list.
    ASSERT_EQ(yours.features.size(), 3U);
    EXPECT_EQ(yours.features[1].symbol, "key.fill");
    EXPECT_EQ(yours.artwork.scene, TourArtworkSpec::Scene::diff);
    EXPECT_EQ(yours.artwork.width, 300);
    EXPECT_EQ(yours.artwork.height, 236);
}

} // namespace
} // namespace qm
