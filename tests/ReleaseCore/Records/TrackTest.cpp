/*
 * Checks what a track derives from its name and destination, and how both are stored. A track
 * either shares the project's feed under a channel name or has a feed of its own in a separate
 * folder, and each accessor gives nothing for the other kind. The sample tracks come from the
 * shared record helpers.
 */
#include "RecordSamples.hpp"

#include "ReleaseCore/Records/UploadLocation.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TrackTest, ChannelNameFromTypedText) {
    // Letters are lower-cased, each run of other characters becomes one hyphen, and none is left
    // at either end: "  Nightly__Build " gives "nightly-build". Letters outside ASCII count as
    // other characters, so "Ünïcode" gives "n-code". When nothing remains the name is "beta".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Beta Testers!", "beta-testers"},
        {"Release 2.0", "release-2-0"},
        {"  Nightly__Build ", "nightly-build"},
        {"Ünïcode", "n-code"},
        {"", "beta"},
        {"!!!", "beta"},
        {"ÄÖ", "beta"},
        {"ALPHA", "alpha"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(Track::channelName(typed), expected) << typed;
}

TEST(TrackTest, SeparateLocationEndsInASlashAndHoldsTheFeed) {
    // The folder is given without its closing slash. It has to be added before the feed's name is
    // appended, or "appcast.xml" would replace "nightly" instead of going below it.
    const auto location = records::separateTrack("https://example.com/nightly").separateLocation();
    ASSERT_TRUE(location);
    EXPECT_EQ(location->folder.text(), "https://example.com/nightly/");
    EXPECT_EQ(location->downloadPrefix.text(), "https://example.com/nightly/");
    EXPECT_EQ(location->feedURL.text(), "https://example.com/nightly/appcast.xml");

    EXPECT_FALSE(records::separateTrack("").separateLocation());
    // A stored folder isn't trimmed, so a leading blank is enough to leave the track without a
    // location.
    EXPECT_FALSE(records::separateTrack(" https://example.com/x").separateLocation());
    EXPECT_FALSE(records::channelTrack().separateLocation());
    EXPECT_EQ(records::channelTrack().channel(), "beta");
    EXPECT_FALSE(records::channelTrack().separateFolder());
    EXPECT_EQ(records::separateTrack("https://e.com/f/").separateFolder(), "https://e.com/f/");
    EXPECT_FALSE(records::separateTrack().channel());
}

TEST(TrackTest, SlugIsTheLowerCasedSafeName) {
    EXPECT_EQ(records::channelTrack("Beta Testers").slug(), "beta-testers");
    EXPECT_EQ(records::channelTrack("Ärger").slug(), "rger");
    EXPECT_EQ(records::channelTrack("Ünï").slug(), "n");
    // With no usable character left, the slug falls back to "track", whereas a channel name falls
    // back to "beta".
    EXPECT_EQ(records::channelTrack("Ää ÖÖ").slug(), "track");
}

TEST(TrackTest, RoundTripsAndEveryKeyIsRequired) {
    for (const Track& t : {records::channelTrack(), records::separateTrack()}) {
        EXPECT_EQ(records::roundTrip(t), t);
        records::expectRequired<Track>(json::encode(t),
                                       {"id", "name", "scheme", "configuration", "format", "destination", "createdAt"});
    }
    // A destination is stored as an object with one key that names the case and holds its value.
    // The folder sits under "uploadFolder", while a channel's name sits under "_0".
    EXPECT_EQ(json::encode(records::separateTrack("https://e.com/f/"))["destination"],
              json::parse(R"({"separateFeed":{"uploadFolder":"https://e.com/f/"}})"));
}

TEST(TrackTest, DestinationNeedsExactlyOneCaseAndIgnoresOtherKeys) {
    // An expected nullopt means that decoding must throw. Unknown keys next to a case are ignored,
    // but both cases at once, or neither, are an error. The inner key must fit its case too: "_0"
    // isn't accepted for a separate feed.
    const std::vector<std::pair<std::string, std::optional<TrackDestination>>> cases{
        {R"({"channel":{"_0":"beta"}})", TrackDestination::channel("beta")},
        {R"({"channel":{"_0":"beta"},"note":1})", TrackDestination::channel("beta")},
        {R"({"separateFeed":{"uploadFolder":"https://e.com/"},"x":{}})",
         TrackDestination::separateFeed("https://e.com/")},
        {R"({"channel":{"_0":"beta"},"separateFeed":{"uploadFolder":"https://e.com/"}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"other":{}})", std::nullopt},
        {R"({"channel":{}})", std::nullopt},
        {R"({"channel":{"_0":5}})", std::nullopt},
        {R"({"separateFeed":{"_0":"https://e.com/"}})", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        if (expected) {
            EXPECT_EQ(json::decode<TrackDestination>(json::parse(text)), *expected) << text;
        } else {
            EXPECT_THROW(json::decode<TrackDestination>(json::parse(text)), JsonError) << text;
        }
    }
    // EXPECT_THROW checks the type alone, so the exception is caught by hand to compare its
    // message.
    try {
        json::decode<TrackDestination>(json::parse(R"({})"));
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
}

} // namespace
} // namespace qm
