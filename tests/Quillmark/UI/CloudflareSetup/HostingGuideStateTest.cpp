/*
 * Checks how the hosting guide reads its fields and what it says about them. Typed text goes
 * through updateLocation and typedSettings, which give a value only for usable input. Together
 * with the secret, those values decide in connectionForm and typedKeyResult whether the last
 * tested connection still holds, and forgetStaleConnection drops one that doesn't. The later tests
 * pin the exact sentences built from steps, outcomes and file counts. Much of this is tables of
 * rows run through the same calls, so a new rule for the input can often be covered by a new row.
 */
#include "HostingGuideFixtures.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using namespace hosting_guide;

// The capitals in its first half mean that settings typed from it match the expected value only if
// the ID is lower-cased. The key ID is in lower case already, so it can be expected back as it
// stands.
const std::string account = "0123456789ABCDEF0123456789abcdef";
const std::string key = "fedcba9876543210fedcba9876543210";

// The folder name is the same for every domain, so a usable one gives a location in pebble/ below
// it. The expected addresses in these tests rely on that.
HostingGuideSessionView typed(std::string domain) {
    HostingGuideSessionView s;
    s.domain = std::move(domain);
    s.folderName = "pebble";
    return s;
}

TEST(HostingGuideState, TheAddressIsJudgedTrimmedAndLowerCased) {
    struct Case {
        std::string domain;
        std::string shown;
        std::optional<std::string> feed;
    };
    // What is shown and what is usable are separate answers. Blank input shows the example domain
    // but has no location, and a malformed one such as "-bad.example.org" is shown back as typed,
    // also without a location. "  Updates.Example.ORG \n" is trimmed and lower-cased first, so it
    // ends up with the same feed as the row below it.
    const std::vector<Case> cases{
        {"", "updates.example.com", std::nullopt},
        {" \t\n", "updates.example.com", std::nullopt},
        {"  Updates.Example.ORG \n", "updates.example.org", "https://updates.example.org/pebble/appcast.xml"},
        {"updates.example.org", "updates.example.org", "https://updates.example.org/pebble/appcast.xml"},
        {"localhost", "localhost", std::nullopt},
        {"-bad.example.org", "-bad.example.org", std::nullopt},
        {"bad-.example.org", "bad-.example.org", std::nullopt},
        {"a b.example.org", "a b.example.org", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(shownDomain(c.domain), c.shown);
        const auto location = updateLocation(typed(c.domain), false);
        EXPECT_EQ(location ? std::optional(location->feedURL.text()) : std::nullopt, c.feed);
        // The feed column serves both checks: a domain counts as valid exactly when it gives a
        // location, so the two functions can't drift apart unnoticed.
        EXPECT_EQ(isValidDomain(c.domain), c.feed.has_value());
    }
    // A fixed address is the location, whatever is typed.
    auto withFixed = typed("");
    // The domain is still empty here, which alone would give no location, so the value can only
    // come from the fixed address. Its path already ends in pebble/, and the folder name isn't
    // added a second time.
    withFixed.fixed = fixedAt("https://dl.example.net/apps/pebble/", false);
    EXPECT_EQ(updateLocation(withFixed, false)->feedURL.text(), "https://dl.example.net/apps/pebble/appcast.xml");
    withFixed.domain = "other.example.org";
    EXPECT_EQ(updateLocation(withFixed, false)->folder.text(), "https://dl.example.net/apps/pebble/");
}

TEST(HostingGuideState, TypedSettingsNeedTwoIDsABucketAndASecret) {
    struct Case {
        std::string name;
        HostingGuideState form;
        std::optional<R2UploadSettings> settings;
    };
    const auto lower = std::string("0123456789abcdef0123456789abcdef");
    // An empty bucket field takes the name suggested for the domain: updates.example.org gives
    // updates-example-org. The ID rows sit right at the limit of 32 hex digits, with substr(1)
    // leaving 31 and the added "0" making 33. The secret isn't part of the settings, yet one made
    // only of blanks still means there are none.
    const std::vector<Case> cases{
        {"upper case and blanks around", keyForm(false, " " + account + "\n", "", "\t" + key + " ", " s "),
         R2UploadSettings{lower, "updates-example-org", key, true}},
        {"a bucket typed in capitals", keyForm(false, account, " My-Bucket ", key, "s"),
         R2UploadSettings{lower, "my-bucket", key, true}},
        {"a secret of blanks", keyForm(false, account, "", key, " \n "), std::nullopt},
        {"a short key ID", keyForm(false, account, "", key.substr(1), "s"), std::nullopt},
        {"a key ID with a letter past f", keyForm(false, account, "", "g" + key.substr(1), "s"), std::nullopt},
        {"an account ID of 33 digits", keyForm(false, account + "0", "", key, "s"), std::nullopt},
        {"a bucket that isn't a name", keyForm(false, account, "_under", key, "s"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typedSettings(c.form, "updates.example.org"), c.settings);
    }
    // With no domain typed, the suggestion follows the same example domain that shownDomain falls
    // back to.
    EXPECT_EQ(suggestedBucket(""), "updates-example-com");
    EXPECT_EQ(suggestedBucket(" Dl.Example.NET "), "dl-example-net");
}

/// The mend: a passed test vouches only for what it tested; any change forgets it, so "Use This" never hands
/// back a key, secret, bucket, account or address that wasn't tested.
TEST(HostingGuideState, APassedTestIsForgottenOnceAnythingItTestedChanges) {
    HostingGuideInputs in;
    in.appName = "Pebble";
    in.session = typed("updates.example.org");
    // The secret is typed with a blank and a line break around it, while the tested connection
    // below holds it bare. The unedited row therefore passes only if secrets are compared trimmed.
    in.state = keyForm(false, account, "", key, " secret-0001\n");
    // Both optionals are read without a check, so the form and the domain above must stay valid if
    // they are edited.
    const auto settings = *typedSettings(in.state, in.session.domain);
    const auto location = *updateLocation(in.session, false);
    const HostingGuideConnection tested{{3}, settings, "secret-0001", location.folder.text()};

    struct Case {
        std::string name;
        std::function<void(HostingGuideInputs&)> edit;
        bool stillConnected;
    };
    // The first three rows change the text but not what it means once trimmed and lower-cased, so
    // the test still counts. With the bucket field empty, another address changes the suggested
    // bucket as well as the folder.
    const std::vector<Case> cases{
        {"nothing", [](auto&) {}, true},
        {"blanks around the secret", [](auto& i) { i.state.secret = "\tsecret-0001  "; }, true},
        {"the account in capitals", [](auto& i) { i.state.accountID = " 0123456789ABCDEF0123456789ABCDEF"; }, true},
        {"another secret", [](auto& i) { i.state.secret = "secret-0002"; }, false},
        {"another key ID", [](auto& i) { i.state.keyID = "00000000000000000000000000000000"; }, false},
        {"another account", [](auto& i) { i.state.accountID = "ffffffffffffffffffffffffffffffff"; }, false},
        {"another bucket", [](auto& i) { i.state.bucket = "other-bucket"; }, false},
        {"another address", [](auto& i) { i.session.domain = "dl.example.org"; }, false},
        {"an address that isn't one", [](auto& i) { i.session.domain = "nowhere"; }, false},
        {"a key ID made invalid", [](auto& i) { i.state.keyID = "short"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostingGuideInputs edited = in;
        edited.state.connected = tested;
        c.edit(edited);
        // Asked before anything is forgotten: the two functions have to notice the difference by
        // themselves, even while the old connection is still stored in the state.
        EXPECT_EQ(connectionForm(edited) == ConnectionForm::connected, c.stillConnected);
        EXPECT_EQ(typedKeyResult(edited).has_value(), c.stillConnected);
        forgetStaleConnection(edited.state, edited.session, false);
        EXPECT_EQ(edited.state.connected.has_value(), c.stillConnected);
        if (!c.stillConnected) {
            // Putting the tested value back doesn't bring the result back: it was forgotten.
            edited.state = in.state;
            edited.session = in.session;
            EXPECT_EQ(connectionForm(edited), ConnectionForm::ready);
        }
    }

    HostingGuideInputs connected = in;
    connected.state.connected = tested;
    const auto handed = typedKeyResult(connected);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->folder, "https://updates.example.org/pebble/");
    EXPECT_EQ(handed->upload, settings);
    EXPECT_EQ(handed->secret, "secret-0001") << "the secret loses the blanks and line break around it";
    // This key was typed by the user, so there is no claim to settle for it.
    EXPECT_EQ(handed->claim, nullptr);
    // A test in progress wins over an earlier result that still matches.
    connected.state.connecting = true;
    EXPECT_EQ(connectionForm(connected), ConnectionForm::testing);
}

// The folder is named by its decoded path, so my%20apps reads "my apps", while the address keeps
// its encoding. A folder at the root of the host has no name and reads as "/". Only a count of 1
// takes the singular.
TEST(HostingGuideState, TheConnectedSentenceCountsFilesInTheFolder) {
    const auto at = [](const char* folder) { return UploadLocation::forFolder(*Url::parse(folder)); };
    EXPECT_EQ(connectedSentence({1}, at("https://u.example.org/pebble/")),
              "Connected. 1 file in pebble/, served at https://u.example.org/pebble/.");
    EXPECT_EQ(connectedSentence({0}, at("https://u.example.org/my%20apps/pebble/")),
              "Connected. 0 files in my apps/pebble/, served at https://u.example.org/my%20apps/pebble/.");
    EXPECT_EQ(connectedSentence({50}, at("https://u.example.org/")),
              "Connected. 50 files in /, served at https://u.example.org/.");
}

TEST(HostingGuideState, StepLinesAndSummariesNameTheAddress) {
    // The title of the address step depends on the other steps in the list: in the list that moves
    // files it checks the feed, otherwise it waits for an answer. An empty list gets the waiting
    // text too.
    const std::vector<Step> make{Step::bucket, Step::domain, Step::address, Step::key};
    const std::vector<Step> move{Step::download, Step::bucket, Step::key, Step::upload, Step::domain, Step::address};
    EXPECT_EQ(stepTitle(Step::domain, make, "u.example.org"), "Attach u.example.org");
    EXPECT_EQ(stepTitle(Step::address, make, "u.example.org"), "Wait for the address to answer, up to a few minutes");
    EXPECT_EQ(stepTitle(Step::address, move, "u.example.org"),
              "Check the address serves your feed, up to a few minutes");
    EXPECT_EQ(stepTitle(Step::address, {}, "u.example.org"), "Wait for the address to answer, up to a few minutes");

    // Only the outcome is changed from here on, so any difference between the summaries comes from
    // it alone.
    CloudflareHostingResult result{*Url::parse("https://u.example.org/pebble/"),
                                   R2UploadSettings{account, "u-example-org", key, true}, "s", true,
                                   CloudflareHostingResult::Outcome::made()};
    EXPECT_EQ(resultSummary(result, "u.example.org"),
              "Each release goes to u-example-org, served at https://u.example.org/pebble/.");
    result.outcome = CloudflareHostingResult::Outcome::found();
    EXPECT_EQ(resultSummary(result, "u.example.org"),
              "u-example-org already serves u.example.org. Each release goes to it, served at "
              "https://u.example.org/pebble/.");
    result.outcome = CloudflareHostingResult::Outcome::moved({1, 0});
    EXPECT_EQ(resultSummary(result, "u.example.org"),
              "Moved 1 file to u-example-org, and Cloudflare serves u.example.org now. Each release goes there.");
    // The first number is the one the sentence counts. The 2 in second place doesn't show in the
    // text, and 0 takes the plural.
    result.outcome = CloudflareHostingResult::Outcome::moved({0, 2});
    EXPECT_EQ(resultSummary(result, "u.example.org"),
              "Moved 0 files to u-example-org, and Cloudflare serves u.example.org now. Each release goes there.");

    const auto handed = automaticResult(result, nullptr);
    EXPECT_EQ(handed.folder, "https://u.example.org/pebble/");
    EXPECT_EQ(handed.upload, result.settings);
    EXPECT_EQ(handed.secret, "s");
}

TEST(HostingGuideState, TheSubtitleFollowsThePath) {
    EXPECT_EQ(subtitle(false, "Pebble"), "A few minutes if your domain is already on Cloudflare. You end with Pebble "
                                         "uploading each release by itself.");
    EXPECT_EQ(subtitle(true, "Pebble"),
              "About ten minutes in the Cloudflare dashboard. You end with Pebble uploading each release by itself.");
    EXPECT_EQ(useButtonTitle(true), "Use This Bucket");
    EXPECT_EQ(useButtonTitle(false), "Use This Address");
}

} // namespace
} // namespace qm::testing
