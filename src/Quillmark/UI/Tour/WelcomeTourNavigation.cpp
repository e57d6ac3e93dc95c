/*
 * Pure rules of the tour: which page follows which, what an arrow key does, how a page change
 * looks and what the footer holds. None of these functions keeps state; the caller passes in the
 * current page and acts on the returned value. Stepping and arrow handling both end in
 * welcomeTourPage, whose range check is what stops the tour at either end.
 */
#include "Quillmark/UI/Tour/WelcomeTourNavigation.hpp"

namespace qm {

std::optional<WelcomeTourPage> welcomeTourPage(int rawValue) {
    if (rawValue < 0 || rawValue >= int(allWelcomeTourPages.size()))
        return std::nullopt;
    // Indexing agrees with the raw values only while the array lists the pages in raw value order.
    return allWelcomeTourPages[std::size_t(rawValue)];
}

std::optional<WelcomeTourPage> nextTourPage(WelcomeTourPage page) {
    return welcomeTourPage(int(page) + 1);
}

std::optional<WelcomeTourPage> previousTourPage(WelcomeTourPage page) {
    return welcomeTourPage(int(page) - 1);
}

TourKeyOutcome tourKeyOutcome(WelcomeTourPage page, TourKey key) {
    switch (key) {
    case TourKey::rightArrow:
        // On the last page this is {true, nullopt}: the key is used up, but nothing changes.
        return {true, nextTourPage(page)};
    case TourKey::leftArrow:
        return {true, previousTourPage(page)};
    case TourKey::other:
        break;
    }
    return {false, std::nullopt};
}

TourTransition tourTransition(bool hostHasPage, bool inWindow, WelcomeTourPage from, WelcomeTourPage to,
                              bool reduceMotion) {
    if (!hostHasPage || !inWindow || from == to)
        return TourTransition::none;
    if (reduceMotion)
        return TourTransition::fade;
    // Going from upload (2) to release (1) gives pushFromLeft.
    return int(to) > int(from) ? TourTransition::pushFromRight : TourTransition::pushFromLeft;
}

std::vector<TourFooterItem> tourFooterItems(WelcomeTourPage page, bool hasConnectedApps) {
    using Kind = TourFooterItem::Kind;
    using Action = TourFooterItem::Action;
    switch (page) {
    case WelcomeTourPage::welcome:
        return {{Kind::caption, "Takes about a minute", Action::none}, {Kind::primary, "Get Started", Action::next}};
    case WelcomeTourPage::release:
    case WelcomeTourPage::upload:
        return {{Kind::skip, "Skip Tour", Action::finish},
                {Kind::back, "Back", Action::back},
                {Kind::primary, "Continue", Action::next}};
    case WelcomeTourPage::yours:
        return {{Kind::back, "Back", Action::back},
                {Kind::primary, hasConnectedApps ? "Done" : "Connect Your App", Action::finish}};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string tourDotLabel(int index, int count) {
    // Index 0 with a count of 4 reads "Page 1 of 4".
    return "Page " + std::to_string(index + 1) + " of " + std::to_string(count);
}

} // namespace qm
