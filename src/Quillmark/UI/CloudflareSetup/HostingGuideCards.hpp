#pragma once

#include "Cloudflare/CloudflareAccount.hpp"
#include "Platform/Url/Url.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideState.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideText.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The numbered cards of the hosting guide as plain values: what each card of either path shows for the state it
// is drawn from. The sheet's widgets only copy them onto the screen.
namespace qm::hosting_guide {

/// The colour of a sentence.
enum class Tone { secondary, red, orange, green };

/// What a button asks for.
enum class Action {
    begin,           ///< a fresh sign-in
    signIn,          ///< carry on with the kept sign-in
    chooseAccount,   ///< the picked account, then carry on
    acceptOffer,     ///< make the bucket or move the files
    useResult,       ///< hand the finished set-up back
    checkConnection, ///< test the typed key
    useTypedKey,     ///< hand the tested key back
};

/// A sentence in callout type (caption type when `caption`).
struct Sentence {
    HostingGuideText text;
    Tone tone = Tone::secondary;
    bool selectable = false;
    bool caption = false;
    bool operator==(const Sentence&) const = default;
};
/// Numbered instructions, numbered from 1 by their position.
struct Instructions {
    std::vector<HostingGuideText> lines;
    bool operator==(const Instructions&) const = default;
};
/// The name servers to enter at the registrar, one a line, in a dark monospaced box.
struct NameServerBox {
    std::vector<std::string> names;
    bool operator==(const NameServerBox&) const = default;
};
/// The fixed address's feed, monospaced, in a faint box.
struct FixedAddressBox {
    std::string feed;
    bool operator==(const FixedAddressBox&) const = default;
};
/// A spinner and what is under way.
struct ProgressRow {
    std::string text;
    bool operator==(const ProgressRow&) const = default;
};
/// A green check mark and "Signed in.".
struct SignedInRow {
    bool operator==(const SignedInRow&) const = default;
};
struct Button {
    std::string title;
    Action action = Action::begin;
    bool prominent = false;
    bool enabled = true;
    bool operator==(const Button&) const = default;
};
/// The accounts of the sign-in, the picked one shown.
struct AccountPicker {
    std::vector<CloudflareAccount> accounts;
    std::size_t selected = 0;
    bool operator==(const AccountPicker&) const = default;
};
/// The address field (bound to the session's domain) and the line under it; an empty feedback line shows nothing.
struct AddressEntry {
    bool enabled = true;
    Sentence feedback;
    bool operator==(const AddressEntry&) const = default;
};
/// The working list: one row per step of the plan.
struct StepList {
    enum class Mark { done, current, pending };
    struct Row {
        std::string title;
        Mark mark = Mark::pending;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    bool operator==(const StepList&) const = default;
};
/// The four labelled fields of the by-hand key (bound to the sheet's state).
struct KeyFields {
    std::string bucketPrompt;
    bool operator==(const KeyFields&) const = default;
};

using Block = std::variant<Sentence, Instructions, NameServerBox, FixedAddressBox, ProgressRow, SignedInRow, Button,
                           AccountPicker, AddressEntry, StepList, KeyFields>;

struct Link {
    std::string label;
    Url url;
    bool operator==(const Link&) const = default;
};

/// One numbered card.
struct Card {
    int number = 1;
    std::string title;
    std::optional<Link> link;
    std::vector<Block> blocks;
    bool operator==(const Card&) const = default;
};

/// The automatic path: card 1 (the address), card 2 (the sign-in) and, once signed in, card 3 (the set-up).
std::vector<Card> automaticCards(const HostingGuideInputs& inputs);
/// The by-hand path: address, bucket, key and the form that tests and hands back the key.
std::vector<Card> byHandCards(const HostingGuideInputs& inputs);
/// The cards of the path the sheet shows.
std::vector<Card> cards(const HostingGuideInputs& inputs);

} // namespace qm::hosting_guide
