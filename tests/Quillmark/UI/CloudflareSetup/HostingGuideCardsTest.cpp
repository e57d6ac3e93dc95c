/*
 * Checks the hosting guide's cards as plain values, without building a widget. Each test fills its
 * inputs through the fixtures, edits the session or the key form where needed, and passes them to
 * automaticCards for the sign-in path or byHandCards for the path with a typed key. The returned
 * cards are read by position, so the order of cards, and of blocks within a card, is part of what
 * is checked.
 */
#include "HostingGuideFixtures.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using namespace hosting_guide;

// Before sign-in is done, and while the search runs, there are two cards. Once card 2 reads
// "signed in", a third follows with a title of its own for the phase.
TEST(HostingGuideCards, EachPhaseHasItsSignInCardAndSetUpCard) {
    struct Case {
        Phase phase;
        std::string signInShows; ///< what card 2 shows, in short
        std::optional<std::string> third;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases{
        {Phase::start(), "sentence, button Sign In with Cloudflare", std::nullopt, std::nullopt},
        {Phase::signingIn(), "progress Waiting for your browser…", std::nullopt, std::nullopt},
        {Phase::checking(), "progress Finding your domain…", std::nullopt, std::nullopt},
        {Phase::planning(), "progress Looking for a bucket that serves updates.example.org…", std::nullopt,
         std::nullopt},
        {Phase::chooseAccount({{"a", "Personal"}, {"b", "Work"}}), "sentence, accounts, button Continue", std::nullopt,
         std::nullopt},
        {Phase::failed("Cloudflare answered 429: Slow down"), "sentence, button Try Again", std::nullopt, std::nullopt},
        {Phase::signInExpired(), "sentence, button Sign In Again", std::nullopt, std::nullopt},
        {Phase::waitingForNameservers(pendingZone()), "signed in", "Move example.org to Cloudflare", std::nullopt},
        {Phase::noZone(), "signed in", "Add your domain to Cloudflare", "Open Cloudflare"},
        {Phase::r2Off(), "signed in", "Turn on R2", "Open R2"},
        {Phase::offerMake("updates-example-org"), "signed in", "Make a bucket", std::nullopt},
        {Phase::offerMove(movePlan(1, 0)), "signed in", "Move updates.example.org to Cloudflare", std::nullopt},
        {Phase::working(Step::bucket), "signed in", "Quillmark sets up the rest", std::nullopt},
        {Phase::finished(result(CloudflareHostingResult::Outcome::made())), "signed in", "Use it", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signInShows + " / " + c.third.value_or("no card 3"));
        auto in = typedInputs(" Updates.Example.ORG ", c.phase);
        // The phase holds the current step alone; the list it belongs to sits on the session and
        // has to be filled separately.
        if (c.phase.kind == PhaseCase::working)
            in.session.steps = {Step::bucket, Step::domain, Step::address, Step::key};
        const auto shown = automaticCards(in);
        // An ASSERT, since a wrong count must end the test before shown[2] is read past the end of
        // the vector.
        ASSERT_EQ(shown.size(), c.third ? 3u : 2u);
        EXPECT_EQ(shown[0].title, "Choose your address");
        EXPECT_EQ(shown[1].title, "Sign in to Cloudflare");
        EXPECT_EQ(summary(shown[1]), c.signInShows);
        EXPECT_FALSE(shown[0].link || shown[1].link);
        if (c.third) {
            EXPECT_EQ(shown[2].number, 3);
            EXPECT_EQ(shown[2].title, *c.third);
            // Comparing optionals catches a missing link, an unexpected one and a wrong label in
            // one check. The label is wrapped so that both arms of the conditional have a common
            // type.
            EXPECT_EQ(shown[2].link ? std::optional(shown[2].link->label) : std::nullopt, c.link);
        }
    }
}

TEST(HostingGuideCards, TheSignInButtonsWaitForAValidAddress) {
    struct Case {
        std::string domain;
        bool enabled;
        std::string feedback;
        bool red;
    };
    // Blank input, even spaces and a newline, disables the button without a complaint. A name
    // without a dot, or with a label ending in a hyphen, is refused in red. " Updates.Example.ORG
    // " is accepted: it is trimmed and lowercased before it goes into the address shown.
    const std::vector<Case> cases{
        {"", false, "", false},
        {"  \n", false, "", false},
        {"localhost", false, "That isn't an address like updates.example.com.", true},
        {"updates-.example.org", false, "That isn't an address like updates.example.com.", true},
        {" Updates.Example.ORG ", true, "Your update address: https://updates.example.org/pebble/appcast.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        for (const auto& phase : {Phase::start(), Phase::signInExpired()}) {
            const auto shown = automaticCards(typedInputs(c.domain, phase));
            EXPECT_EQ(button(shown[1]).enabled, c.enabled);
            // std::get throws when the block has another type, so this also checks that the
            // address entry comes first.
            const auto& entry = std::get<AddressEntry>(shown[0].blocks[0]);
            EXPECT_EQ(plainText(entry.feedback.text), c.feedback);
            EXPECT_EQ(entry.feedback.tone == Tone::red, c.red);
            EXPECT_EQ(entry.feedback.caption, c.red);
        }
    }
}

// Covers a session whose address is given instead of typed: the domain is empty, yet the phase
// still gets its third card. The same inputs are then edited twice, first to an address that is
// not live, then to a refused one.
TEST(HostingGuideCards, AFixedAddressIsShownAndAnAmazonOneIsRefused) {
    auto in = typedInputs("", Phase::noZone());
    in.session.fixed = fixedAt("https://dl.example.org/app/", true);
    auto shown = automaticCards(in);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Your address");
    EXPECT_EQ(std::get<FixedAddressBox>(shown[0].blocks[0]).feed, "https://dl.example.org/app/appcast.xml");
    EXPECT_EQ(plainText(std::get<Sentence>(shown[0].blocks[1]).text),
              "Every copy of Pebble checks this address, so it stays as it is. Quillmark looks for the bucket that "
              "serves it, and if another host serves it now, offers to move it to Cloudflare.");
    in.session.fixed->live = false;
    EXPECT_EQ(plainText(std::get<Sentence>(automaticCards(in)[0].blocks[1]).text),
              "Pebble's upload folder, from Updates. Quillmark looks for the bucket that serves it before it offers "
              "to make one.");

    // The phase is still noZone, which gave three cards above, so the refusal has to take
    // precedence over the phase.
    in.session.amazonRefusal = "d1.cloudfront.net is Amazon's address, not a domain you own.";
    shown = automaticCards(in);
    ASSERT_EQ(shown.size(), 2u) << "no card 3 after a refusal";
    EXPECT_EQ(shown[0].blocks.size(), 1u) << "only the address box";
    ASSERT_EQ(shown[1].blocks.size(), 1u);
    EXPECT_EQ(std::get<Sentence>(shown[1].blocks[0]).tone, Tone::orange);
}

TEST(HostingGuideCards, TheMoveOfferCountsFilesAndTheirSize) {
    struct Case {
        int files, elsewhere;
        std::int64_t length;
        std::string first;
        std::optional<std::string> elsewhereLine;
    };
    // movePlan gives a length to the first file alone, and to none when length is 0. The second
    // case therefore shows that two files of unknown length add nothing to the 2.5 MB, and the
    // first that a plan without a known length reads Zero KB. Units are decimal: 1'000 bytes are 1
    // KB.
    const std::vector<Case> cases{
        {1, 0, 0,
         "Download the 1 file there (Zero KB): the feed, what it lists, and each -latest, checking each "
         "archive against its signature.",
         std::nullopt},
        {3, 1, 2'500'000,
         "Download the 3 files there (2.5 MB): the feed, what it lists, and each -latest, checking each archive "
         "against its signature.",
         "1 file your feed lists on other addresses stays where it is."},
        {2, 4, 1'000,
         "Download the 2 files there (1 KB): the feed, what it lists, and each -latest, checking each archive "
         "against its signature.",
         "4 files your feed lists on other addresses stay where they are."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto card = automaticCards(
            typedInputs("updates.example.org", Phase::offerMove(movePlan(c.files, c.elsewhere, c.length))))[2];
        const auto& lines = std::get<Instructions>(card.blocks[1]).lines;
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(plainText(lines[0]), c.first);
        // The whole run is compared because plain text would not show the code flag.
        EXPECT_EQ(lines[1][1], (HostingGuideRun{"updates-example-org", false, true})) << "the bucket in code";
        // The sentence about other addresses is an additional block at index 2 and brings the card
        // to five. It shifts the button, which is why that is read from the back below.
        const bool hasElsewhere = card.blocks.size() == 5;
        EXPECT_EQ(hasElsewhere, c.elsewhereLine.has_value());
        if (c.elsewhereLine) {
            EXPECT_EQ(plainText(std::get<Sentence>(card.blocks[2]).text), *c.elsewhereLine);
        }
        EXPECT_EQ(std::get<Button>(card.blocks.back()),
                  (Button{"Move to Cloudflare", Action::acceptOffer, true, true}));
    }
}

// A row's mark follows from its place relative to the current step: done before it, current at it,
// pending after it. With six steps and upload at index 3, that gives three done, one current and
// two pending.
TEST(HostingGuideCards, TheWorkingListMarksStepsBeforeAtAndAfterTheCurrentOne) {
    using Mark = StepList::Mark;
    const std::vector<Step> make{Step::bucket, Step::domain, Step::address, Step::key};
    struct Case {
        std::vector<Step> steps;
        Step current;
        std::vector<Mark> marks;
        std::string title;
    };
    // Two edges are covered. A current step missing from the list, as upload is from make, marks
    // the first row as current and leaves the rest pending. An empty list yields no rows but keeps
    // the card and its title.
    const std::vector<Case> cases{
        {make,
         Step::bucket,
         {Mark::current, Mark::pending, Mark::pending, Mark::pending},
         "Quillmark sets up the rest"},
        {make, Step::key, {Mark::done, Mark::done, Mark::done, Mark::current}, "Quillmark sets up the rest"},
        {make,
         Step::upload,
         {Mark::current, Mark::pending, Mark::pending, Mark::pending},
         "Quillmark sets up the rest"},
        {{Step::download, Step::bucket, Step::key, Step::upload, Step::domain, Step::address},
         Step::upload,
         {Mark::done, Mark::done, Mark::done, Mark::current, Mark::pending, Mark::pending},
         "Quillmark moves updates.example.org"},
        {{}, Step::key, {}, "Quillmark sets up the rest"},
    };
    for (const auto& c : cases) {
        auto in = typedInputs("updates.example.org", Phase::working(c.current));
        in.session.steps = c.steps;
        const auto card = automaticCards(in)[2];
        EXPECT_EQ(card.title, c.title);
        std::vector<Mark> marks;
        for (const auto& row : std::get<StepList>(card.blocks[0]).rows)
            marks.push_back(row.mark);
        EXPECT_EQ(marks, c.marks);
    }
}

// Two things add warnings here: files missing from the old host, and an address that did not
// answer. When both apply, the missing files come first.
TEST(HostingGuideCards, TheFinishedCardWarnsOfMissingFilesAndASilentAddress) {
    using Outcome = CloudflareHostingResult::Outcome;
    struct Case {
        Outcome outcome;
        bool answered;
        bool fixed;
        std::vector<std::string> orange;
        std::string button;
    };
    // The second number in moved counts the missing files: 0 gives no sentence, 1 the singular, 2
    // the plural. The warning about a silent address depends on the outcome: made speaks of the
    // first release, moved and found of the copied feed and the next release. In these cases the
    // button names the bucket where the address is fixed, and the address where it is not.
    const std::vector<Case> cases{
        {Outcome::made(), true, false, {}, "Use This Address"},
        {Outcome::made(),
         false,
         false,
         {"The address isn't answering yet. Its certificate can take a while; Quillmark checks again after your first "
          "release."},
         "Use This Address"},
        {Outcome::moved({3, 0}), true, true, {}, "Use This Bucket"},
        {Outcome::moved({3, 1}),
         true,
         true,
         {"1 file your feed lists wasn't on your current host either, so it isn't in the bucket."},
         "Use This Bucket"},
        {Outcome::moved({1, 2}),
         false,
         true,
         {"2 files your feed lists weren't on your current host either, so they aren't in the bucket.",
          "The address isn't serving the copied feed yet. Its certificate can take a while; Quillmark checks again "
          "after your next release."},
         "Use This Bucket"},
        {Outcome::found(),
         false,
         false,
         {"The address isn't serving the copied feed yet. Its certificate can take a while; Quillmark checks again "
          "after your next release."},
         "Use This Address"},
    };
    for (const auto& c : cases) {
        auto r = result(c.outcome);
        r.addressAnswered = c.answered;
        auto in = typedInputs("updates.example.org", Phase::finished(r));
        if (c.fixed)
            in.session.fixed = fixedAt("https://updates.example.org/pebble/", true);
        const auto card = automaticCards(in)[2];
        // Filtering by tone ignores the card's other blocks, while a surplus or misplaced warning
        // still fails the comparison.
        std::vector<std::string> orange;
        for (const auto& block : card.blocks)
            if (const auto* s = std::get_if<Sentence>(&block); s && s->tone == Tone::orange)
                orange.push_back(plainText(s->text));
        EXPECT_EQ(orange, c.orange);
        // The first sentence stays green even when warnings follow.
        EXPECT_EQ(std::get<Sentence>(card.blocks[0]).tone, Tone::green);
        EXPECT_EQ(button(card).title, c.button);
        EXPECT_EQ(button(card).action, Action::useResult);
    }
}

// Both buttons have the same title and the same signIn action, so checking again goes back through
// sign-in. They differ in prominence, the third value of Button, and the cards link to different
// dashboard pages.
TEST(HostingGuideCards, CheckAgainIsPlainForAMissingDomainAndProminentForR2) {
    const auto noZone = automaticCards(typedInputs("updates.example.org", Phase::noZone()))[2];
    const auto r2Off = automaticCards(typedInputs("updates.example.org", Phase::r2Off()))[2];
    EXPECT_EQ(button(noZone), (Button{"Check Again", Action::signIn, false, true}));
    EXPECT_EQ(button(r2Off), (Button{"Check Again", Action::signIn, true, true}));
    EXPECT_EQ(noZone.link->url.text(), "https://dash.cloudflare.com/?to=/:account/add-site");
    EXPECT_EQ(r2Off.link->url.text(), "https://dash.cloudflare.com/?to=/:account/r2/overview");
}

TEST(HostingGuideCards, TheByHandStepsFollowTheAddress) {
    struct Case {
        std::string name;
        std::optional<CloudflareAppAddress> fixed;
        std::vector<std::string> titles;
        // A live fixed address needs one line more than the other cases. Index 1 and the last two
        // lines read alike in each case, so the additional line lands at index 2, and the Custom
        // Domains line moves from index 2 to 3.
        int bucketLines;
        bool note;
    };
    const std::vector<Case> cases{
        {"a typed address",
         std::nullopt,
         {"Choose your address", "Make a bucket", "Create an upload key", "Connect Quillmark"},
         4,
         false},
        {"a fixed address nobody serves",
         fixedAt("https://dl.example.org/app/", false),
         {"Your address", "Find or make the bucket", "Create an upload key", "Connect Quillmark"},
         4,
         true},
        {"a fixed address served elsewhere",
         fixedAt("https://dl.example.org/app/", true),
         {"Your address", "Find or make the bucket", "Create an upload key", "Connect Quillmark"},
         5,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The typed case keeps its spaces and capitals, so the instructions checked below show
        // that the domain is normalized before it is put into them.
        auto in = typedInputs(c.fixed ? "dl.example.org" : " Updates.Example.ORG ", Phase::start());
        in.session.fixed = c.fixed;
        const auto shown = byHandCards(in);
        std::vector<std::string> titles;
        for (const auto& card : shown)
            titles.push_back(card.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(shown[0].link->label, "Open Cloudflare");
        EXPECT_EQ(shown[1].link->label, "Open R2");
        EXPECT_EQ(shown[2].link->url.text(), "https://dash.cloudflare.com/?to=/:account/r2/api-tokens");
        EXPECT_FALSE(shown[3].link);
        const auto& bucket = shown[1];
        EXPECT_EQ(std::holds_alternative<Sentence>(bucket.blocks[0]), c.note);
        // Taken from the back because the note, when there is one, occupies index 0.
        const auto& lines = std::get<Instructions>(bucket.blocks.back()).lines;
        EXPECT_EQ(static_cast<int>(lines.size()), c.bucketLines);
        const std::string address = c.fixed ? "dl.example.org" : "updates.example.org";
        // The expected name is computed with bucketName, so this checks that the card agrees with
        // that function, not how a name is formed.
        EXPECT_EQ(plainText(lines[1]), "Name it " + CloudflareSetup::bucketName(address) +
                                           ", keep the other settings, and click Create bucket.");
        EXPECT_EQ(plainText(lines.back()), "Wait for it to say Active, usually a few minutes.");
        EXPECT_EQ(plainText(lines[lines.size() - 2]), "Open the bucket's Settings tab. Under Custom Domains, click "
                                                      "Add, enter " +
                                                          address + ", and confirm.");
    }
}

// The token's name must be one code run with the app's name untouched. Reading the name as
// Markdown would drop its asterisks and backticks, and the user would be told to enter a different
// name.
TEST(HostingGuideCards, TheKeyCardNamesTheTokenAfterTheAppExactly) {
    auto in = typedInputs("updates.example.org", Phase::start());
    in.appName = "**Pebble** `Pro`";
    const auto lines = std::get<Instructions>(byHandCards(in)[2].blocks[0]).lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (HostingGuideText{{"Click ", false, false},
                                          {"Create Account API Token", true, false},
                                          {", and name it ", false, false},
                                          {"Quillmark **Pebble** `Pro`", false, true},
                                          {".", false, false}}));
}

TEST(HostingGuideCards, TheConnectCardShowsOneFormOfItsStatus) {
    auto in = typedInputs("", Phase::start());
    // Captures the inputs by reference, so each call builds the card anew from their current
    // state.
    auto connect = [&] { return byHandCards(in)[3]; };
    // Nothing typed: the hint, and the test waits for an address.
    EXPECT_EQ(summary(connect()), "sentence, key fields, sentence, button Check Connection");
    EXPECT_FALSE(button(connect()).enabled);
    EXPECT_EQ(std::get<KeyFields>(connect().blocks[1]).bucketPrompt, "updates-example-com");

    in.session.domain = "updates.example.org";
    // The bucket field stays blank and the button is still enabled: once a domain is typed, an
    // empty bucket name does not hold back the check.
    in.state = keyForm(true, "0123456789abcdef0123456789abcdef", "", "fedcba9876543210fedcba9876543210", "s");
    EXPECT_EQ(summary(connect()), "sentence, key fields, button Check Connection");
    EXPECT_TRUE(button(connect()).enabled);

    // The progress row takes the button's place, so the card offers no second check while one is
    // running.
    in.state.connecting = true;
    EXPECT_EQ(summary(connect()), "sentence, key fields, progress Checking the connection…");

    in.state.connecting = false;
    in.state.failure = "There's no bucket named updates-example-org in this account.";
    EXPECT_EQ(summary(connect()), "sentence, key fields, sentence, button Check Connection");
    EXPECT_EQ(std::get<Sentence>(connect().blocks[2]).tone, Tone::red);

    in.state.failure.reset();
    // The connection carries the settings it was made with, taken here from the same form and
    // domain. Dereferencing them relies on the fields filled in above.
    in.state.connected = HostingGuideConnection{
        {2}, *typedSettings(in.state, in.session.domain), "s", "https://updates.example.org/pebble/"};
    // Check Connection gives way to Use This Address, and the 2 in the connection becomes the file
    // count in the text.
    EXPECT_EQ(summary(connect()), "sentence, key fields, sentence, button Use This Address, sentence");
    EXPECT_EQ(plainText(std::get<Sentence>(connect().blocks[2]).text),
              "Connected. 2 files in pebble/, served at https://updates.example.org/pebble/.");
}

TEST(HostingGuideCards, TheFieldsKeepTheirPlacesAcrossEveryStatus) {
    // Only a block of the same kind at the same place keeps its widget, so typing never loses the field.
    auto in = typedInputs("updates.example.org", Phase::start());
    in.state = keyForm(true, "0123456789abcdef0123456789abcdef", "", "fedcba9876543210fedcba9876543210", "s");
    // These phases give two cards or three, and card 1 must keep its first block through all four.
    for (const auto& phase : {Phase::start(), Phase::failed("x"), Phase::noZone(), Phase::r2Off()}) {
        in.session.phase = phase;
        EXPECT_TRUE(std::holds_alternative<AddressEntry>(automaticCards(in)[0].blocks[0]));
    }
    // Toggling connecting swaps the button after the key fields for a progress row, so the fields
    // have to come before it to keep index 1.
    for (bool connecting : {false, true}) {
        in.state.connecting = connecting;
        EXPECT_TRUE(std::holds_alternative<KeyFields>(byHandCards(in)[3].blocks[1]));
        EXPECT_TRUE(std::holds_alternative<AddressEntry>(byHandCards(in)[0].blocks[0]));
    }
}

} // namespace
} // namespace qm::testing
