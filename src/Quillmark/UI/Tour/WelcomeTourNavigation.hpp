#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The pages of the welcome tour in tour order; the raw value is the page dots' index.
enum class WelcomeTourPage { welcome = 0, release = 1, upload = 2, yours = 3 };

inline constexpr std::array<WelcomeTourPage, 4> allWelcomeTourPages{WelcomeTourPage::welcome, WelcomeTourPage::release,
                                                                    WelcomeTourPage::upload, WelcomeTourPage::yours};

/// The page with that raw value; none outside 0 to 3.
std::optional<WelcomeTourPage> welcomeTourPage(int rawValue);
/// One step forward or back; none past either end (the tour does not wrap around).
std::optional<WelcomeTourPage> nextTourPage(WelcomeTourPage page);
std::optional<WelcomeTourPage> previousTourPage(WelcomeTourPage page);

/// The keys the tour reads itself; every other key goes on to the next responder.
enum class TourKey { rightArrow, leftArrow, other };
struct TourKeyOutcome {
    bool handled = false;                ///< false: pass the key on
    std::optional<WelcomeTourPage> show; ///< the page to show; none when the key changes nothing
    bool operator==(const TourKeyOutcome&) const = default;
};
/// The arrows step through the pages and are never passed on, even at either end.
TourKeyOutcome tourKeyOutcome(WelcomeTourPage page, TourKey key);

/// How a page change looks.
enum class TourTransition { none, fade, pushFromRight, pushFromLeft };
/// No animation for the first page, a view not in a window or the same page shown again; a fade when the desktop
/// asks for reduced motion; otherwise the new page pushes in from the right going forward and from the left going
/// back.
TourTransition tourTransition(bool hostHasPage, bool inWindow, WelcomeTourPage from, WelcomeTourPage to,
                              bool reduceMotion);

/// One item of the footer after the dots and the spacer.
struct TourFooterItem {
    enum class Kind { caption, skip, back, primary };
    enum class Action { none, next, back, finish };
    Kind kind = Kind::caption;
    std::string title;
    Action action = Action::none;
    bool operator==(const TourFooterItem&) const = default;
};
/// The page's own footer items, left to right; the primary button is always last. The last page's primary button
/// reads "Connect Your App" while no app is connected and "Done" otherwise; both end the tour.
std::vector<TourFooterItem> tourFooterItems(WelcomeTourPage page, bool hasConnectedApps);

/// "Page <n> of <m>", counted from 1.
std::string tourDotLabel(int index, int count);

} // namespace qm
