/*
 * Builds the values the card tests feed in, and turns the resulting cards into something easy to
 * compare. The zone, the plan and the result all belong to example.org, so a test can combine them
 * without adjusting names. Builders return plain values that a test may edit before use; summary
 * and button work at the other end, on a finished card.
 */
#pragma once

// What the hosting guide's tests share: inputs for a phase, the records a phase carries, and short descriptions of
// cards so a table can say what a card shows.
#include "Cloudflare/CloudflareSetup.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideCards.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::testing {

using Phase = CloudflareSetupSession::Phase;
using PhaseCase = CloudflareSetupSession::Phase::Case;
using Step = CloudflareSetupStep;

// The domain is stored exactly as given, spaces and capitals included, so tests can see the cards
// normalize it. No fixed address is set, which makes this the typed case until a test fills
// session.fixed.
inline HostingGuideInputs typedInputs(std::string domain, Phase phase) {
    HostingGuideInputs in;
    in.appName = "Pebble";
    in.session.phase = std::move(phase);
    in.session.domain = std::move(domain);
    in.session.folderName = "pebble";
    in.session.canEditDomain = true;
    return in;
}

inline CloudflareZone pendingZone() {
    return CloudflareZone{
        "zone-1", "example.org", false, {"ada.ns.cloudflare.com", "bob.ns.cloudflare.com"}, std::nullopt};
}

/// A move of `files` files, the first of `length` bytes and the others of unknown length.
inline CloudflareMovePlan movePlan(int files, int elsewhere, std::int64_t length = 0) {
    CloudflareMovePlan plan{"updates-example-org", {}, elsewhere};
    // Each file gets its own URL: f0, f1 and so on. A length of 0 counts as unknown, so
    // movePlan(1, 0) yields one file without a length.
    for (int i = 0; i < files; ++i)
        plan.files.push_back(CloudflareMoveFile{
            *Url::parse("https://updates.example.org/pebble/f" + std::to_string(i)), UploadFile::Kind::archive,
            i == 0 && length > 0 ? std::optional(length) : std::nullopt, std::nullopt});
    return plan;
}

inline CloudflareHostingResult result(CloudflareHostingResult::Outcome outcome) {
    return CloudflareHostingResult{*Url::parse("https://updates.example.org/pebble/"),
                                   R2UploadSettings{"0123456789abcdef0123456789abcdef", "updates-example-org",
                                                    "ffffffffffffffffffffffffffff0001", true},
                                   "new-key-secret-0001", true, outcome};
}

// The folder has to parse as a URL, because the parsed value is dereferenced at once.
inline CloudflareAppAddress fixedAt(const std::string& folder, bool live) {
    auto a = CloudflareAppAddress::make(UploadLocation::forFolder(*Url::parse(folder)));
    a.live = live;
    return a;
}

/// The by-hand form as typed (the path shown, the four fields).
inline HostingGuideState keyForm(bool usesKey, std::string account, std::string bucket, std::string key,
                                 std::string secret) {
    // The connecting, failure and connected members are not set here, so a test adds the status it
    // wants.
    HostingGuideState state;
    state.usesKey = usesKey;
    state.accountID = std::move(account);
    state.bucket = std::move(bucket);
    state.keyID = std::move(key);
    state.secret = std::move(secret);
    return state;
}

/// The blocks of a card in short: "sentence, button Make Bucket", …
inline std::string summary(const hosting_guide::Card& card) {
    using namespace hosting_guide;
    std::string out;
    for (const auto& block : card.blocks) {
        if (!out.empty())
            out += ", ";
        out += std::visit(
            [](const auto& b) -> std::string {
                using T = std::decay_t<decltype(b)>;
                // The branches need if constexpr because text and title are not members of every
                // block type. The final else stands for KeyFields, and would also catch a type
                // added later without a branch of its own.
                if constexpr (std::is_same_v<T, Sentence>)
                    return "sentence";
                else if constexpr (std::is_same_v<T, Instructions>)
                    return "instructions";
                else if constexpr (std::is_same_v<T, NameServerBox>)
                    return "name servers";
                else if constexpr (std::is_same_v<T, FixedAddressBox>)
                    return "fixed address";
                else if constexpr (std::is_same_v<T, ProgressRow>)
                    return "progress " + b.text;
                else if constexpr (std::is_same_v<T, SignedInRow>)
                    return "signed in";
                else if constexpr (std::is_same_v<T, Button>)
                    return "button " + b.title;
                else if constexpr (std::is_same_v<T, AccountPicker>)
                    return "accounts";
                else if constexpr (std::is_same_v<T, AddressEntry>)
                    return "address";
                else if constexpr (std::is_same_v<T, StepList>)
                    return "steps";
                else
                    return "key fields";
            },
            block);
    }
    return out;
}

/// The card's first button.
inline hosting_guide::Button button(const hosting_guide::Card& card) {
    // The button is returned as a copy, since tests also pass temporary cards.
    for (const auto& block : card.blocks)
        if (const auto* b = std::get_if<hosting_guide::Button>(&block))
            return *b;
    // A fatal assertion returns without a value and can't be used in a function that has a result,
    // so the failure is recorded and the test goes on with a default Button.
    ADD_FAILURE() << "no button on " << card.title;
    return {};
}

} // namespace qm::testing
