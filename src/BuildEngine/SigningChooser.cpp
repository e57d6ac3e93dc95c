/*
 * Decides whether a project signs with a local certificate or leaves signing to Xcode, and words
 * the warnings about that certificate's expiry. The order of the identities matters: the first
 * usable one is chosen, so a list sorted by latest expiry yields the longest-lasting certificate.
 * The current time is passed in, and both functions treat a certificate that expires exactly now
 * as expired.
 */
#include "BuildEngine/SigningChooser.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace qm::SigningChooser {

SigningSetup choose(const std::vector<SigningIdentity>& identities, const std::optional<std::string>& teamID,
                    Timestamp now) {
    std::vector<const SigningIdentity*> remaining;
    for (const auto& identity : identities) {
        // An identity without an expiry date can't be shown to have expired, so it stays in.
        if (identity.expires && *identity.expires <= now)
            continue;
        if (teamID && identity.teamID != *teamID)
            continue;
        remaining.push_back(&identity);
    }
    if (remaining.empty())
        return SigningSetup{SigningMode::xcodeManaged, std::nullopt};
    // With a given team this check always passes, since the others were filtered out; without one,
    // two teams leave no clear choice.
    const SigningIdentity& first = *remaining.front();
    for (const SigningIdentity* other : remaining)
        if (other->teamID != first.teamID)
            return SigningSetup{SigningMode::xcodeManaged, std::nullopt};
    return SigningSetup{SigningMode::localIdentity, first};
}

std::optional<Problem> expiryProblem(const SigningSetup& setup, Timestamp now, const DateTextStyle& style) {
    if (setup.mode != SigningMode::localIdentity || !setup.identity || !setup.identity->expires)
        return std::nullopt;
    const Timestamp expires = *setup.identity->expires;
    const std::string date = abbreviatedDate(expires, style);
    Problem p;
    p.mainAction = Problem::Action::openXcodeAccounts;
    // Tested first, because an expiry in the past would also fall inside the window below.
    if (expires <= now) {
        p.kind = Problem::Kind::certificateMissing;
        p.severity = Problem::Severity::error;
        p.title = "Your signing certificate has expired";
        p.message = "It ran out on " + date +
                    ". Renew it from Xcode's Accounts settings. Apps you already shipped keep working.";
        return p;
    }
    // The window is 30 days: 29 days left gives the warning, exactly 30 doesn't.
    if (expires - now < expiringSoonWindow) {
        p.kind = Problem::Kind::certificateExpiring;
        p.severity = Problem::Severity::warning;
        p.title = "Your signing certificate expires soon";
        p.message = "It runs out on " + date +
                    ". Releases after that can't be signed. Renew it from Xcode's Accounts settings. Apps you "
                    "already shipped keep working.";
        p.secondaryAction = Problem::Action::remindMeLater;
        return p;
    }
    return std::nullopt;
}

std::string abbreviatedDate(Timestamp date, const DateTextStyle& style) {
    const icu::Locale locale = style.locale.empty() ? icu::Locale::getDefault() : icu::Locale(style.locale.c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format)
        return time::iso8601Seconds(date).substr(0, 10);
    // The format takes ownership of the new time zone, so it isn't deleted here.
    if (!style.timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(style.timeZone)));
    icu::UnicodeString text;
    // ICU dates count milliseconds since 1970, so passing the raw count relies on Timestamp
    // ticking in milliseconds.
    format->format(static_cast<UDate>(date.time_since_epoch().count()), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace qm::SigningChooser
