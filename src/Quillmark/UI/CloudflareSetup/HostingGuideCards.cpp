/*
 * Turns the hosting guide's inputs (the session, the sheet's state, the app name) into numbered
 * cards of plain blocks, keeping no state of its own. The flag `usesKey` picks the path: by hand
 * there are four cards, while the automatic path has an address card, a sign-in card and sometimes
 * a set-up card, both of the last two switching on the session's phase. Small helpers wrap wording
 * into blocks, and the two paths share the address field and the fixed-address panel. Buttons
 * carry only an `Action` and whether they are enabled, so nothing here changes the session; a new
 * phase or state shows once the cards are built again.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideCards.hpp"

#include "Cloudflare/CloudflareSetup.hpp"
#include "Platform/Text/ByteCountFormatter.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/CloudflareAccess.hpp"

#include <algorithm>

namespace qm::hosting_guide {

namespace {

using Phase = CloudflareSetupSession::Phase;
using PhaseCase = CloudflareSetupSession::Phase::Case;

// Goes through `plainGuideText`, so wording from outside, such as a failure message, belongs here
// and not in `sayMarkdown`. Caption size stays off; a caller that wants it sets the flag
// afterwards, as `addressEntry` does.
Sentence say(std::string text, Tone tone = Tone::secondary, bool selectable = false) {
    return Sentence{plainGuideText(std::move(text)), tone, selectable, false};
}

// The values fill `%1`, `%2` and so on by position, and one value may be used twice in a pattern.
// They are string views, so the strings behind them must live until the call returns.
Sentence sayMarkdown(std::string_view pattern, std::initializer_list<std::string_view> values = {}) {
    return Sentence{guideMarkdown(pattern, values), Tone::secondary, false, false};
}

Instructions instructions(std::vector<HostingGuideText> lines) {
    return Instructions{std::move(lines)};
}

/// d: the typed domain as the guide shows it.
std::string d(const HostingGuideInputs& inputs) {
    return CloudflareSetupSession::hostOf(inputs.session.domain);
}

// The line under the field has three outcomes: a red caption for a host that is typed but not
// valid, the selectable update address once a location can be worked out, or the default empty
// sentence, which shows nothing.
AddressEntry addressEntry(const HostingGuideInputs& inputs) {
    AddressEntry entry;
    entry.enabled = inputs.session.canEditDomain;
    const std::string typed = d(inputs);
    // The check for an empty host comes first so that an untouched field isn't marked red before
    // the user has typed anything.
    if (!typed.empty() && !isValidDomain(inputs.session.domain)) {
        entry.feedback = say(text::sentence("That isn't an address like {}.", exampleAddress), Tone::red);
        entry.feedback.caption = true;
    } else if (const auto location = updateLocation(inputs.session, inputs.allowLocalHTTP)) {
        entry.feedback =
            say(text::sentence("Your update address: {}", location->feedURL.text()), Tone::secondary, true);
    }
    return entry;
}

/// The fixed address box and, unless the address is refused, the sentence about keeping it.
std::vector<Block> fixedAddressPanel(const HostingGuideInputs& inputs) {
    // Callers must check `session.fixed` first, since it is dereferenced here without a test. Both
    // card 1 builders do so.
    const CloudflareAppAddress& fixed = *inputs.session.fixed;
    std::vector<Block> blocks{FixedAddressBox{fixed.location.feedURL.text()}};
    // With a refusal the panel is the address box alone: both sentences promise that Quillmark
    // will look for a bucket, and the automatic path stops at the refusal.
    if (!inputs.session.amazonRefusal) {
        if (fixed.live)
            blocks.push_back(say(text::sentence("Every copy of {} checks this address, so it stays as it is. Quillmark "
                                                "looks for the bucket that serves it, and if another host serves it "
                                                "now, offers to move it to Cloudflare.",
                                                inputs.appName)));
        else
            blocks.push_back(say(text::sentence("{}'s upload folder, from Updates. Quillmark looks for the bucket that "
                                                "serves it before it offers to make one.",
                                                inputs.appName)));
    }
    return blocks;
}

Card addressCard(const HostingGuideInputs& inputs) {
    if (inputs.session.fixed)
        return Card{1, "Your address", std::nullopt, fixedAddressPanel(inputs)};
    // The entry is the first block whatever its feedback says. Block views are kept by place and
    // kind, so this steady position lets the field keep its focus and cursor while the cards are
    // redrawn during typing.
    return Card{1,
                "Choose your address",
                std::nullopt,
                {addressEntry(inputs),
                 say(text::sentence("Every copy of {} checks this address forever, so use a domain you own. It has "
                                    "to be on Cloudflare, in the account you sign in to. If it isn't yet, Quillmark "
                                    "shows you how.",
                                    inputs.appName))}};
}

// Covers the whole sign-in: before it, under way, choosing an account, failed or expired. A
// refusal is tested before the phase, so it replaces the card's contents in each phase and leaves
// no button to start with.
Card signInCard(const HostingGuideInputs& inputs) {
    Card card{2, "Sign in to Cloudflare", std::nullopt, {}};
    if (inputs.session.amazonRefusal) {
        card.blocks = {say(*inputs.session.amazonRefusal, Tone::orange)};
        return card;
    }
    const Phase& phase = inputs.session.phase;
    const bool valid = isValidDomain(inputs.session.domain);
    switch (phase.kind) {
    case PhaseCase::start:
        // The button is enabled only while the typed domain is valid, so the sign-in can't begin
        // from here without an address to look for.
        card.blocks = {say("Your browser opens, and Cloudflare asks you to allow three things: making buckets, making "
                           "API tokens, and reading your list of domains. Quillmark makes one upload key with them, "
                           "keeps only that, and lets go of the sign-in when it's done."),
                       Button{"Sign In with Cloudflare", Action::begin, true, valid}};
        break;
    case PhaseCase::signingIn:
        card.blocks = {ProgressRow{"Waiting for your browser…"}};
        break;
    case PhaseCase::checking:
        card.blocks = {ProgressRow{"Finding your domain…"}};
        break;
    case PhaseCase::planning:
        card.blocks = {ProgressRow{text::sentence("Looking for a bucket that serves {}…", d(inputs))}};
        break;
    case PhaseCase::chooseAccount: {
        const auto& accounts = phase.accounts();
        // The picker needs an index, but the state remembers the account itself. With accounts A,
        // B and C and C remembered, `found - begin` gives 2; with nothing remembered, or an
        // account no longer in the list, the first one is shown.
        std::size_t selected = 0;
        if (inputs.state.selectedAccount) {
            const auto found = std::find(accounts.begin(), accounts.end(), *inputs.state.selectedAccount);
            if (found != accounts.end())
                selected = static_cast<std::size_t>(found - accounts.begin());
        }
        card.blocks = {say("You're in more than one Cloudflare account. Choose the one that holds your domain."),
                       AccountPicker{accounts, selected}, Button{"Continue", Action::chooseAccount, true, true}};
        break;
    }
    // Trying again uses `signIn`, which carries on with the kept sign-in, whereas the expired case
    // below needs `begin` for a fresh one. That is also why only the expired case asks for a valid
    // domain.
    case PhaseCase::failed:
        card.blocks = {say(phase.message(), Tone::red, true), Button{"Try Again", Action::signIn, false, true}};
        break;
    case PhaseCase::signInExpired:
        card.blocks = {say("Your sign-in lasted an hour and has expired. Sign in again to carry on; nothing is lost."),
                       Button{"Sign In Again", Action::begin, true, valid}};
        break;
    // The remaining phases come after a successful sign-in, and `setUpCard` has a card for each of
    // them. A phase added to the session lands here too and would read as signed in unless it gets
    // its own case.
    default:
        card.blocks = {SignedInRow{}};
    }
    return card;
}

// Builds the offer in reading order: what was found, the numbered plan, what stays behind, the
// promise about the old host, then the button. The plan is only described here; the work starts
// when `acceptOffer` is handled.
std::vector<Block> moveOffer(const HostingGuideInputs& inputs, const CloudflareMovePlan& plan) {
    const std::string files = text::counted(static_cast<std::int64_t>(plan.files.size()), "file", "files");
    const std::string size = ByteCountFormatter::fileStyle(plan.totalLength());
    const std::string domain = d(inputs);
    std::vector<Block> blocks{
        say(text::sentence("Another host serves {}'s feed at {} now, and no bucket in this account serves it yet. "
                           "Quillmark can move it:",
                           inputs.appName, domain)),
        instructions({
            guideMarkdown("Download the %1 there (%2): the feed, what it lists, and each `-latest`, checking each "
                          "archive against its signature.",
                          {files, size}),
            guideMarkdown("Make the bucket `%1` and an upload key that reaches only it, and upload the files to the "
                          "same paths.",
                          {plan.bucket}),
            guideMarkdown("Attach %1 to the bucket. From then on Cloudflare serves it, and copies of %2 keep checking "
                          "the same address.",
                          {domain, inputs.appName}),
            guideMarkdown("Check that the address serves the same feed."),
        }),
    };
    // Left out at zero. The noun and the verb are chosen by the same count, so 1 gives "file …
    // stays where it is." and 3 gives "files … stay where they are."
    if (plan.elsewhere >= 1)
        blocks.push_back(say(text::counted(plan.elsewhere, "file", "files") + " your feed lists on other addresses " +
                             text::agreeing(plan.elsewhere, "stays where it is.", "stay where they are.")));
    blocks.push_back(say(text::sentence(
        "Nothing is deleted from your current host. Keep it until {}'s next release is live from Cloudflare.",
        inputs.appName)));
    blocks.push_back(Button{"Move to Cloudflare", Action::acceptOffer, true, true});
    return blocks;
}

// Marks come from position alone: steps before the current one are done and those after it are
// pending. With three steps and the second current, the rows read done, current, pending.
StepList workingList(const HostingGuideInputs& inputs, CloudflareSetupStep current) {
    const auto& steps = inputs.session.steps;
    const auto at = std::find(steps.begin(), steps.end(), current);
    // A current step that isn't in the list counts as position 0, so the first row is marked
    // current and no row is shown as done.
    const std::size_t position = at == steps.end() ? 0 : static_cast<std::size_t>(at - steps.begin());
    StepList list;
    for (std::size_t i = 0; i < steps.size(); ++i)
        list.rows.push_back({stepTitle(steps[i], steps, d(inputs)), i < position    ? StepList::Mark::done
                                                                    : i == position ? StepList::Mark::current
                                                                                    : StepList::Mark::pending});
    return list;
}

// The green summary always leads, and up to two orange notes may follow it: files missing from the
// old host and an address that doesn't answer yet. Neither note holds back the button, so the
// result can be used in both cases.
std::vector<Block> finished(const HostingGuideInputs& inputs, const CloudflareHostingResult& result) {
    std::vector<Block> blocks{say(resultSummary(result, d(inputs)), Tone::green, true)};
    using Outcome = CloudflareHostingResult::Outcome::Case;
    // The report is read only after the outcome is known to be a move, and the note appears only
    // from one missing file upwards. The count again picks between "wasn't" and "weren't".
    if (result.outcome.kind == Outcome::moved && result.outcome.report.missing >= 1) {
        const int missing = result.outcome.report.missing;
        blocks.push_back(
            say(text::counted(missing, "file", "files") + " your feed lists " +
                    text::agreeing(missing, "wasn't on your current host either, so it isn't in the bucket.",
                                   "weren't on your current host either, so they aren't in the bucket."),
                Tone::orange));
    }
    // A newly made bucket has no feed until the first release, so its note speaks of the address
    // answering. The other outcomes speak of the copied feed and the next release.
    if (!result.addressAnswered)
        blocks.push_back(
            say(result.outcome.kind == Outcome::made
                    ? "The address isn't answering yet. Its certificate can take a while; Quillmark checks "
                      "again after your first release."
                    : "The address isn't serving the copied feed yet. Its certificate can take a while; "
                      "Quillmark checks again after your next release.",
                Tone::orange));
    // The title depends on whether the address was fixed beforehand. The by-hand path calls the
    // same helper, so both ways of finishing carry the same label.
    blocks.push_back(Button{useButtonTitle(inputs.session.fixed.has_value()), Action::useResult, true, true});
    blocks.push_back(say("Your Keychain keeps the key once you save. If you don't use it, Quillmark deletes it from "
                         "Cloudflare. Either way, it then lets go of your Cloudflare sign-in."));
    return blocks;
}

// Gives card 3 for the phases after sign-in and nothing for the earlier ones. Each case reads only
// the phase data that belongs to its kind, such as `zone()` here or `movePlan()` for a move, so
// keep those calls inside their cases.
std::optional<Card> setUpCard(const HostingGuideInputs& inputs) {
    const Phase& phase = inputs.session.phase;
    const std::string domain = d(inputs);
    switch (phase.kind) {
    // The wording uses the zone's name and not the typed host, because nameservers are changed for
    // the whole domain and the typed host may be a subdomain of it. There is no button: the card
    // ends in a progress row while the session waits.
    case PhaseCase::waitingForNameservers: {
        const CloudflareZone& zone = phase.zone();
        return Card{
            3,
            text::sentence("Move {} to Cloudflare", zone.name),
            std::nullopt,
            {say("Cloudflare can't serve your address until it runs this domain's DNS."),
             instructions({guideMarkdown("At the company where you bought %1, find its nameservers.", {zone.name}),
                           guideMarkdown("Replace them with these:")}),
             NameServerBox{zone.nameServers},
             ProgressRow{"Waiting for Cloudflare to see the change, usually minutes but up to a day. You can "
                         "close this and run it again later."}}};
    }
    // No zone was found, so only the typed host can be named, and the text asks for the domain it
    // belongs to. The button isn't prominent because the last instruction says Quillmark notices
    // the change by itself.
    case PhaseCase::noZone:
        return Card{3,
                    "Add your domain to Cloudflare",
                    Link{"Open Cloudflare", cloudflareAddSiteURL()},
                    {say(text::sentence("{} isn't in this Cloudflare account. Don't have a domain yet? Buy one first, "
                                        "at Cloudflare or any registrar.",
                                        domain)),
                     instructions({guideMarkdown("In Cloudflare, add the domain that %1 belongs to, and choose the "
                                                 "**Free** plan.",
                                                 {domain}),
                                   guideMarkdown("Keep your existing DNS records when it asks."),
                                   guideMarkdown("Quillmark notices when it's there and shows you the next step.")}),
                     Button{"Check Again", Action::signIn, false, true}}};
    // The last instruction quotes the button's title, so the two must be changed together. The
    // button is prominent here since the instructions end by asking for that click.
    case PhaseCase::r2Off:
        return Card{3,
                    "Turn on R2",
                    Link{"Open R2", cloudflareR2OverviewURL()},
                    {say("This Cloudflare account hasn't used R2, its file storage, yet."),
                     instructions({guideMarkdown("In Cloudflare, follow the steps to turn on R2. It may ask for a "
                                                 "payment method, even on the free tier."),
                                   guideMarkdown("Back here, click **Check Again**.")}),
                     Button{"Check Again", Action::signIn, true, true}}};
    case PhaseCase::offerMake:
        return Card{
            3,
            "Make a bucket",
            std::nullopt,
            {sayMarkdown("No bucket in this account serves %1 yet, and nothing else does. Quillmark makes `%2`, "
                         "attaches %1 to it, and makes an upload key that reaches only that bucket.",
                         {domain, phase.bucket()}),
             Button{"Make Bucket", Action::acceptOffer, true, true}}};
    case PhaseCase::offerMove:
        return Card{3, text::sentence("Move {} to Cloudflare", domain), std::nullopt,
                    moveOffer(inputs, phase.movePlan())};
    case PhaseCase::working: {
        const auto& steps = inputs.session.steps;
        // A plan that starts with a download is a move; one that starts with another step sets up
        // a new bucket. The test for an empty list must stay first, as `front()` on an empty
        // vector is undefined.
        const bool moving = !steps.empty() && steps.front() == CloudflareSetupStep::download;
        return Card{3,
                    moving ? text::sentence("Quillmark moves {}", domain) : "Quillmark sets up the rest",
                    std::nullopt,
                    {workingList(inputs, phase.step())}};
    }
    case PhaseCase::finished:
        return Card{3, "Use it", std::nullopt, finished(inputs, phase.result())};
    // The phases up to a completed sign-in have no third card, so `automaticCards` shows two.
    default:
        return std::nullopt;
    }
}

// The by-hand path.

Card byHandAddressCard(const HostingGuideInputs& inputs) {
    Card card{1,
              inputs.session.fixed ? "Your address" : "Choose your address",
              Link{"Open Cloudflare", cloudflareAddSiteURL()},
              {}};
    // The fixed panel is shared with the automatic path, and this path adds the requirement to be
    // on Cloudflare. It is spelled out here because no session checks the domain for the user
    // along the way.
    if (inputs.session.fixed) {
        card.blocks = fixedAddressPanel(inputs);
        card.blocks.push_back(say("It has to be on Cloudflare: add its domain there and move its nameservers if it "
                                  "isn't yet, and wait for it to say Active."));
    } else {
        card.blocks = {addressEntry(inputs),
                       say(text::sentence("Every copy of {} checks this address forever, so use a domain you own. It "
                                          "has to be on Cloudflare: add it there and move its nameservers if it "
                                          "isn't yet, and wait for it to say Active.",
                                          inputs.appName))};
    }
    return card;
}

// A fixed address may already have a bucket, so that case opens with a way to skip ahead. Its
// "step 3" is the number of the key card and must follow any renumbering of the cards.
Card byHandBucketCard(const HostingGuideInputs& inputs) {
    const bool fixed = inputs.session.fixed.has_value();
    const std::string address = shownDomain(inputs.session.domain);
    Card card{2, fixed ? "Find or make the bucket" : "Make a bucket", Link{"Open R2", cloudflareR2OverviewURL()}, {}};
    if (fixed)
        card.blocks.push_back(sayMarkdown("If a bucket already lists `%1` under **Custom Domains** in its **Settings** "
                                          "tab, use it and go on to step 3.",
                                          {address}));
    // Lines are collected first and wrapped at the end because their numbers come from their
    // positions. An address that is fixed and live gets five instructions, any other gets four,
    // and neither list has a gap.
    std::vector<HostingGuideText> lines{
        guideMarkdown("In R2, click **Create bucket**. If this is your first time, turn on R2 first. It may ask for a "
                      "payment method, even on the free tier."),
        guideMarkdown("Name it `%1`, keep the other settings, and click **Create bucket**.",
                      {suggestedBucket(inputs.session.domain)}),
    };
    // This has to come before the custom domain instruction: once the domain is attached,
    // Cloudflare serves the address from the bucket, and a file not yet uploaded would be missing
    // for copies of the app.
    if (fixed && inputs.session.fixed->live)
        lines.push_back(guideMarkdown("If another host serves `%1` now, upload its files to the bucket at the same "
                                      "paths first, so nothing goes missing when the address moves.",
                                      {address}));
    lines.push_back(guideMarkdown("Open the bucket's **Settings** tab. Under **Custom Domains**, click **Add**, enter "
                                  "`%1`, and confirm.",
                                  {address}));
    lines.push_back(guideMarkdown("Wait for it to say **Active**, usually a few minutes."));
    card.blocks.push_back(instructions(std::move(lines)));
    return card;
}

Card byHandKeyCard(const HostingGuideInputs& inputs) {
    return Card{
        3,
        "Create an upload key",
        Link{"Open R2 API Tokens", cloudflareR2TokensURL()},
        {instructions({
            guideMarkdown("Click **Create Account API Token**, and name it `Quillmark %1`.", {inputs.appName}),
            guideMarkdown("Under **Permissions**, choose **Object Read & Write**."),
            guideMarkdown("Under **Specify bucket(s)**, choose **Apply to specific buckets only**, then your "
                          "bucket."),
            guideMarkdown("Click **Create Account API Token**, and keep the page open: the secret is shown only "
                          "once."),
        })}};
}

Card byHandConnectCard(const HostingGuideInputs& inputs) {
    Card card{4,
              "Connect Quillmark",
              std::nullopt,
              {sayMarkdown("Paste the values from that page. Its S3 address has your account ID in it, right after "
                           "`https://`."),
               KeyFields{suggestedBucket(inputs.session.domain)}}};
    // What varies is appended after the key fields, which stay second on the card. Their view
    // therefore keeps its place and kind, and a field keeps its focus while the form moves between
    // ready, testing and connected.
    const auto location = updateLocation(inputs.session, inputs.allowLocalHTTP);
    switch (connectionForm(inputs)) {
    case ConnectionForm::testing:
        card.blocks.push_back(ProgressRow{"Checking the connection…"});
        break;
    // Both `state.connected` and `location` are dereferenced without a test, so `connectionForm`
    // may answer `connected` only when both are present. Keep that true when changing either side.
    case ConnectionForm::connected:
        card.blocks.push_back(say(connectedSentence(inputs.state.connected->check, *location), Tone::green, true));
        card.blocks.push_back(
            Button{useButtonTitle(inputs.session.fixed.has_value()), Action::useTypedKey, true, true});
        card.blocks.push_back(say("Your Keychain keeps the secret. You can close the page that shows it."));
        break;
    // An earlier failure and the missing-address hint can both show, in that order, above the
    // button. The hint's "step 1" is the number of the address card.
    case ConnectionForm::ready:
        if (inputs.state.failure)
            card.blocks.push_back(say(*inputs.state.failure, Tone::red, true));
        if (!location)
            card.blocks.push_back(say("Enter your address in step 1 first."));
        // Enabled only when there is an update location and the typed values make complete
        // settings. The location is tested first, so without one the settings aren't worked out.
        card.blocks.push_back(Button{"Check Connection", Action::checkConnection, false,
                                     location && typedSettings(inputs.state, inputs.session.domain)});
        break;
    }
    return card;
}

} // namespace

// A refusal drops card 3 whatever the phase, matching the sign-in card, which then shows the
// refusal in place of its contents. Otherwise there are two or three cards, depending on
// `setUpCard`.
std::vector<Card> automaticCards(const HostingGuideInputs& inputs) {
    std::vector<Card> out{addressCard(inputs), signInCard(inputs)};
    if (!inputs.session.amazonRefusal)
        if (auto third = setUpCard(inputs))
            out.push_back(std::move(*third));
    return out;
}

// All four cards are present whatever the state, in the order of their fixed numbers. The wording
// that points to "step 1" and "step 3" relies on this.
std::vector<Card> byHandCards(const HostingGuideInputs& inputs) {
    return {byHandAddressCard(inputs), byHandBucketCard(inputs), byHandKeyCard(inputs), byHandConnectCard(inputs)};
}

std::vector<Card> cards(const HostingGuideInputs& inputs) {
    return inputs.state.usesKey ? byHandCards(inputs) : automaticCards(inputs);
}

} // namespace qm::hosting_guide
