/*
 * Pins the strict rules of the JSON layer by way of a sample record with ids, numbers, times,
 * bytes, an enum, a list, a map, optionals and a variant. The specialisations here supply the
 * enum's raw values and the encode and decode pairs, and Codec<Sample> reaches the Destination
 * codec through Writer and Reader. The record tests start from one valid text, often change a key,
 * and then decode or encode it. The others check the keyed form of variants, the exact output
 * bytes, and what happens to non-finite numbers, bad UTF-8 and malformed text.
 */
#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

namespace qm {

// A sample record exercising each basic codec under the strict rules.
enum class Format { zip, dmg };

// Travels as an object with one key that names the case and holds its payload, as in
// {"ftp":{"_0":"h"}} or {"none":{}}.
struct Destination {
    struct R2 {
        std::string bucket;
        std::optional<std::string> prefix;
        bool operator==(const R2&) const = default;
    };
    struct Ftp {
        std::string host; // unlabelled payload, "_0"
        bool operator==(const Ftp&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<R2, Ftp, None> value;
    bool operator==(const Destination&) const = default;
};

// Codec<Sample>::decode fills this aggregate by position, so a member that is added or moved needs
// the same change there, and a new one also needs a line in encode. The defaulted comparison
// covers every member, which lets the round-trip test notice a field that encode forgets.
struct Sample {
    Uuid id;
    std::string name;
    int build = 0;
    std::int64_t size = 0;
    bool enabled = false;
    double ratio = 0;
    Timestamp createdAt;
    Format format = Format::zip;
    Bytes key;
    std::vector<std::string> tags;
    std::map<Format, int> counts;
    Destination destination;
    std::optional<std::string> notes;
    std::optional<Timestamp> publishedAt;
    bool operator==(const Sample&) const = default;
};

namespace json {

// Serves both for values and for map keys. Text outside these pairs, such as the value "DMG" or
// the map key "tar", makes decoding fail, and the array size has to follow the number of pairs.
template <> struct EnumTraits<Format> {
    static constexpr std::array<std::pair<Format, std::string_view>, 2> cases{
        {{Format::zip, "zip"}, {Format::dmg, "dmg"}}};
};

template <> struct Codec<Destination> {
    // An empty prefix leaves no key behind, so R2{"apps", nullopt} becomes
    // {"r2":{"bucket":"apps"}}.
    static Json encode(const Destination& d) {
        if (auto* r2 = std::get_if<Destination::R2>(&d.value))
            return keyed("r2", Writer().set("bucket", r2->bucket).set("prefix", r2->prefix).take());
        if (auto* ftp = std::get_if<Destination::Ftp>(&d.value))
            return keyed("ftp", Writer().set("_0", ftp->host).take());
        // Without a payload argument keyed writes an empty object, and decode needs that object:
        // {"none":null} is refused.
        return keyed("none");
    }
    // keyedCase throws unless j is an object with exactly one key whose value is itself an object,
    // so the payload can be dereferenced without a check here.
    static Destination decode(const Json& j) {
        const KeyedCase c = keyedCase(j);
        const Reader r(*c.payload);
        if (c.name == "r2")
            return {Destination::R2{r.required<std::string>("bucket"), r.optional<std::string>("prefix")}};
        if (c.name == "ftp")
            return {Destination::Ftp{r.required<std::string>("_0")}};
        if (c.name == "none")
            return {Destination::None{}};
        // Reached by a well-formed object with a name that matches no case, such as {"s3":{}}. The
        // call has to throw, because no value is returned after it.
        unknownCase("Destination", c.name);
    }
};

template <> struct Codec<Sample> {
    static Json encode(const Sample& s) {
        return Writer()
            .set("id", s.id)
            .set("name", s.name)
            .set("build", s.build)
            .set("size", s.size)
            .set("enabled", s.enabled)
            .set("ratio", s.ratio)
            .set("createdAt", s.createdAt)
            .set("format", s.format)
            .set("key", s.key)
            .set("tags", s.tags)
            .set("counts", s.counts)
            .set("destination", s.destination)
            .set("notes", s.notes)
            .set("publishedAt", s.publishedAt)
            .take();
    }
    // Braced initialisation evaluates its elements from left to right, so when several keys are
    // bad the error is about the first one in this list. Only the last two fields may be missing;
    // the defaults in Sample play no part here.
    static Sample decode(const Json& j) {
        const Reader r(j);
        return Sample{r.required<Uuid>("id"),
                      r.required<std::string>("name"),
                      r.required<int>("build"),
                      r.required<std::int64_t>("size"),
                      r.required<bool>("enabled"),
                      r.required<double>("ratio"),
                      r.required<Timestamp>("createdAt"),
                      r.required<Format>("format"),
                      r.required<Bytes>("key"),
                      r.required<std::vector<std::string>>("tags"),
                      r.required<std::map<Format, int>>("counts"),
                      r.required<Destination>("destination"),
                      r.optional<std::string>("notes"),
                      r.optional<Timestamp>("publishedAt")};
    }
};

} // namespace json

namespace {

using json::Json;

// The size is 2^53 + 1, which a double cannot hold, so reading it by way of a double would give
// 9007199254740992 and fail the check. The keys notes and publishedAt are left out to test missing
// optionals, and unknownKey is there to be ignored.
const char* const validSample = R"({
  "build": 42,
  "counts": {"dmg": 2, "zip": 1},
  "createdAt": "2024-05-01T10:20:30.456Z",
  "destination": {"r2": {"bucket": "apps"}},
  "enabled": true,
  "format": "dmg",
  "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
  "key": "AAEC/w==",
  "name": "Notes",
  "ratio": 0.5,
  "size": 9007199254740993,
  "tags": ["a", "b"],
  "unknownKey": {"ignored": [1, 2, 3]}
})";

// Parses the text anew on each call, so a change made for one case cannot reach the next. A
// discarded value asks for the key to be removed; null could not stand for that, because a key
// holding null is a case of its own.
Json withChange(const std::string& key, const Json& value) {
    Json j = json::parse(validSample);
    if (value.is_discarded())
        j.erase(key);
    else
        j[key] = value;
    return j;
}

TEST(Json, ReadsAValidRecordAndIgnoresUnknownKeys) {
    const Sample s = json::decode<Sample>(json::parse(validSample));
    // The text holds the id in lower case, so this also shows that text() gives upper case.
    EXPECT_EQ(s.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(s.size, 9007199254740993);
    EXPECT_EQ(s.format, Format::dmg);
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators between macro arguments.
    EXPECT_EQ(s.key, (Bytes{0, 1, 2, 255}));
    EXPECT_EQ(time::iso8601(s.createdAt), "2024-05-01T10:20:30.456Z");
    EXPECT_EQ((s.counts), (std::map<Format, int>{{Format::zip, 1}, {Format::dmg, 2}}));
    EXPECT_EQ(s.destination, (Destination{Destination::R2{"apps", std::nullopt}}));
    EXPECT_FALSE(s.notes);
    EXPECT_FALSE(s.publishedAt);
}

TEST(Json, OptionalKeysReadNullAsNoneAndAreLeftOutWhenAbsent) {
    Json j = json::parse(validSample);
    j["notes"] = nullptr;
    j["publishedAt"] = nullptr;
    const Sample s = json::decode<Sample>(j);
    EXPECT_FALSE(s.notes);
    EXPECT_FALSE(s.publishedAt);

    const Json written = json::encode(s);
    EXPECT_FALSE(written.contains("notes"));
    EXPECT_FALSE(written.contains("publishedAt"));
    // Searches the whole text, so a null written under any other key would be found too.
    EXPECT_EQ(json::compact(written).find("null"), std::string::npos);
}

TEST(Json, RecordRoundTripsThroughPrettyText) {
    Sample s = json::decode<Sample>(json::parse(validSample));
    s.notes = "Line one\nLine \"two\" ✓";
    // Reuses a time that was itself read from text, so writing it out again cannot lose precision
    // and break the comparison.
    s.publishedAt = s.createdAt;
    // Takes each alternative of the variant once. The prefix is set here because validSample has
    // none, so this is where its value gets written and read back.
    for (const Destination& d : {Destination{Destination::R2{"b", "p/"}},
                                 Destination{Destination::Ftp{"ftp.example.com"}}, Destination{Destination::None{}}}) {
        s.destination = d;
        EXPECT_EQ(json::decode<Sample>(json::parse(json::pretty(json::encode(s)))), s);
    }
}

TEST(Json, MalformedFieldsFailTheWholeRecord) {
    const Json discard = Json(Json::value_t::discarded);
    struct Case {
        const char* key;
        Json value; // discarded: the key is removed
    };
    // Each row changes one key of a record that is otherwise valid, so nothing else can cause the
    // failure. 2147483648 is one more than a 32-bit int holds, and 18446744073709551615 is 2^64 -
    // 1, beyond the int64 limit of 2^63 - 1. Arrays are spelled Json::array, because braces around
    // pairs that begin with a string make an object: Json{{"tar", 1}} is {"tar":1}.
    const Case cases[] = {
        {"name", discard},
        {"name", nullptr},
        {"name", 5},
        {"name", Json::array({"Notes"})},
        {"build", 1.0}, // integers never from non-integer numbers
        {"build", 1.5},
        {"build", "42"},
        {"build", 2147483648LL}, // beyond int
        {"build", true},
        {"size", 18446744073709551615ULL}, // beyond int64
        {"size", 1e3},
        {"enabled", 1},
        {"enabled", "true"},
        {"ratio", "0.5"},
        {"ratio", nullptr},
        {"createdAt", "2024-05-01"},
        {"createdAt", 1714558830},
        {"format", "DMG"}, // raw values are exact
        {"format", 0},
        {"id", "E621E1F8C36C495A93FC0C247A3E6E5F"},
        {"key", "AAEC/w==\n"},
        {"key", Json::array({0, 1})},
        {"tags", "a"},
        {"tags", Json::array({"a", nullptr})},
        {"counts", Json{{"tar", 1}}}, // key outside the raw values
        {"counts", Json{{"zip", 1.5}}},
        {"destination", Json::object()},
        {"destination", Json{{"r2", Json{{"bucket", "a"}}}, {"ftp", Json{{"_0", "h"}}}}},
        {"destination", Json{{"s3", Json::object()}}},
        {"destination", Json{{"r2", Json::object()}}}, // payload misses its required key
        {"destination", Json{{"none", nullptr}}},      // a case without payload is {}
        {"destination", "none"},
        {"notes", 3}, // an optional present with the wrong type still fails
        {"publishedAt", "yesterday"},
    };
    for (const auto& c : cases) {
        // Many rows share a key, so the trace gives the value as well to tell which one failed.
        SCOPED_TRACE(std::string(c.key) + " = " + (c.value.is_discarded() ? "<removed>" : c.value.dump()));
        EXPECT_THROW(json::decode<Sample>(withChange(c.key, c.value)), JsonError);
    }
}

TEST(Json, ErrorTextsNameTheKeyAndTheProblem) {
    // Returns a fixed text when decoding succeeds, so a record accepted by mistake fails the
    // comparison instead of passing unnoticed.
    auto errorOf = [](const Json& j) -> std::string {
        try {
            json::decode<Sample>(j);
        } catch (const JsonError& e) {
            return e.what();
        }
        return "no error";
    };
    // A missing key has a text of its own. A problem within a value is put behind the key it was
    // read under, and a wrong value at the top has no key to name.
    EXPECT_EQ(errorOf(withChange("name", Json(Json::value_t::discarded))), "No value for the key \"name\".");
    EXPECT_EQ(errorOf(withChange("build", 1.0)),
              "Invalid value for the key \"build\": Expected an integer but found a number.");
    EXPECT_EQ(errorOf(withChange("createdAt", "soon")),
              "Invalid value for the key \"createdAt\": Not an ISO 8601 date: soon");
    EXPECT_EQ(errorOf(withChange("destination", Json::object())),
              "Invalid value for the key \"destination\": Invalid number of keys found, expected one.");
    EXPECT_EQ(errorOf(Json::array()), "Expected an object but found an array.");
}

TEST(Json, KeyedCaseForm) {
    EXPECT_EQ(json::compact(json::keyed("none")), R"({"none":{}})");
    EXPECT_EQ(json::compact(json::keyed("ftp", Json{{"_0", "h"}})), R"({"ftp":{"_0":"h"}})");

    // The parsed value gets a name so that it lives as long as c, whose payload is a pointer that
    // is read below.
    const Json value = json::parse(R"({"r2":{"bucket":"b"}})");
    const json::KeyedCase c = json::keyedCase(value);
    EXPECT_EQ(c.name, "r2");
    EXPECT_EQ(c.payload->at("bucket"), "b");

    // No key and two keys are refused with the same text, as both break the rule of exactly one.
    for (const char* text : {"{}", R"({"a":{},"b":{}})"}) {
        try {
            json::keyedCase(json::parse(text));
            // Without this a call that does not throw would skip the catch block and the test
            // would pass.
            ADD_FAILURE() << text;
        } catch (const JsonError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(json::keyedCase(json::parse("[]")), JsonError);
    // The single key is fine here; it is the payload 1 that is refused, for not being an object.
    EXPECT_THROW(json::keyedCase(json::parse(R"({"a":1})")), JsonError);
}

TEST(Json, PrettyAndCompactBytes) {
    const Json value = json::parse(
        R"({"b":"https://example.com/a/b","a":{"z":[1,2.5,true,null],"Z":{}},"é":"ünï ✓ 🧪","_":[]})");
    // Keys are sorted by their bytes at every level: "_" (0x5F) comes before "a" (0x61), "Z"
    // (0x5A) before "z" (0x7A), and "é", which starts with 0xC3, comes last. Array order is kept,
    // empty containers stay on one line, and neither slashes nor non-ASCII characters are escaped.
    EXPECT_EQ(json::pretty(value), "{\n"
                                   "  \"_\": [],\n"
                                   "  \"a\": {\n"
                                   "    \"Z\": {},\n"
                                   "    \"z\": [\n"
                                   "      1,\n"
                                   "      2.5,\n"
                                   "      true,\n"
                                   "      null\n"
                                   "    ]\n"
                                   "  },\n"
                                   "  \"b\": \"https://example.com/a/b\",\n"
                                   "  \"é\": \"ünï ✓ 🧪\"\n"
                                   "}");
    EXPECT_EQ(json::compact(value),
              R"({"_":[],"a":{"Z":{},"z":[1,2.5,true,null]},"b":"https://example.com/a/b","é":"ünï ✓ 🧪"})");
    EXPECT_EQ(json::compact(Json("tab\tquote\"back\\\x01")), R"("tab\tquote\"back\\\u0001")");
}

TEST(Json, NonFiniteNumbersAreRefusedNotWrittenAsNull) {
    // JSON has no form for these values and the library's own dump writes them as null, so encode
    // has to refuse them before any text is made.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_THROW(json::encode(bad), JsonError);
    EXPECT_EQ(json::compact(json::encode(0.1)), "0.1");
}

TEST(Json, InvalidUtf8IsReplacedNotThrown) {
    // EF BF BD is U+FFFD, the replacement character, and only the bad byte turns into it. The
    // literals are split before the b because a hex escape takes in every hex digit that follows,
    // and b is one.
    EXPECT_EQ(json::compact(Json(std::string("a\xff") + "b")), "\"a\xEF\xBF\xBD"
                                                               "b\"");
}

TEST(Json, ParseRefusesMalformedText) {
    // "1 2" starts with a complete value, so text left over after it must fail as well. The lone
    // 0xFF byte shows that bad UTF-8 is refused on reading, although it is replaced on writing.
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "\"\xff\"", "1 2", "nul"})
        EXPECT_THROW(json::parse(text), JsonError) << text;
}

} // namespace
} // namespace qm
