/*
 * Wraps nlohmann's JSON library with strict decoding and readable errors. Codecs check a value's
 * type before they convert it, and report a mismatch through typeMismatch, so callers see
 * JsonError rather than the library's exceptions. Reader looks up keys in one object, while
 * keyedCase and keyed handle enumerations written as an object with a single key.
 */
#include "Platform/Json/Json.hpp"

#include "Platform/Crypto/Base64.hpp"

#include <cmath>

namespace qm::json {

namespace {

// Shared by keyedCase and unknownCase, so a wrong number of keys and an unknown key read the same.
constexpr std::string_view invalidKeyCount = "Invalid number of keys found, expected one.";

std::string withArticle(std::string_view noun) {
    if (noun == "null")
        return "null";
    // Goes by the first letter: "integer" gives "an integer", "string" gives "a string".
    const bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
    return std::string(vowel ? "an " : "a ") + std::string(noun);
}

std::string dump(const Json& value, int indent) {
    // Keys come out in byte order because objects are std::map<std::string, …>; invalid UTF-8 is
    // written as U+FFFD rather than failing, so a log line or a save is never lost over one bad byte.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace

Json parse(std::string_view text) {
    try {
        // The whole text must be one JSON value; anything but white space after it is an error.
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw JsonError("The data is not valid JSON: " + std::string(e.what()));
    }
}

std::string pretty(const Json& value) {
    return dump(value, 2);
}

std::string compact(const Json& value) {
    // An indent of -1 puts everything on one line; 0 would still break lines.
    return dump(value, -1);
}

std::string typeName(const Json& value) {
    // The library calls every number "number". Naming integers apart keeps a message about 1.5
    // clear: "Expected an integer but found a number."
    if (value.is_number_integer())
        return "integer";
    return value.type_name();
}

// Always throws, so the code after a failed type check can rely on the type.
void typeMismatch(std::string_view expected, const Json& found) {
    throw JsonError("Expected " + withArticle(expected) + " but found " + withArticle(typeName(found)) + ".");
}

// --- Reader ---------------------------------------------------------------------------------

Reader::Reader(const Json& object) : object_(object) {
    if (!object.is_object())
        typeMismatch("object", object);
}

const Json* Reader::find(std::string_view key) const {
    auto it = object_.find(std::string(key));
    // Null means the key is absent. Otherwise the pointer leads into the object itself, so it
    // lasts only as long as that value does.
    return it == object_.end() ? nullptr : &*it;
}

bool Reader::has(std::string_view key) const {
    const Json* v = find(key);
    // An explicit JSON null counts as not there, although find still returns it.
    return v != nullptr && !v->is_null();
}

void Reader::missing(std::string_view key) {
    throw JsonError("No value for the key \"" + std::string(key) + "\".");
}

// Puts the key before the inner message; if that already names a key, the text reads as a path
// from the outside in.
void Reader::rethrow(std::string_view key, const std::exception& e) {
    throw JsonError("Invalid value for the key \"" + std::string(key) + "\": " + e.what());
}

// --- Keyed enumerations ----------------------------------------------------------------------

KeyedCase keyedCase(const Json& value) {
    if (!value.is_object())
        typeMismatch("object", value);
    // {"a": {}} passes; {} and an object with two keys don't.
    if (value.size() != 1)
        throw JsonError(std::string(invalidKeyCount));
    auto it = value.begin();
    if (!it.value().is_object())
        typeMismatch("object", it.value());
    // Takes the payload's address inside `value` rather than a copy, so `value` must outlive its
    // use.
    return KeyedCase{it.key(), &it.value()};
}

// Builds the shape keyedCase reads: the name "a" and an empty object give {"a": {}}.
Json keyed(std::string_view caseName, Json payload) {
    Json o = Json::object();
    o[std::string(caseName)] = std::move(payload);
    return o;
}

void unknownCase(std::string_view, std::string_view) {
    // A key that names no case leaves no case key at all, which is the same failure as an empty object.
    throw JsonError(std::string(invalidKeyCount));
}

// --- Basic codecs ----------------------------------------------------------------------------

bool Codec<bool>::decode(const Json& j) {
    if (!j.is_boolean())
        typeMismatch("boolean", j);
    return j.get<bool>();
}

std::string Codec<std::string>::decode(const Json& j) {
    if (!j.is_string())
        typeMismatch("string", j);
    return j.get<std::string>();
}

std::int64_t Codec<std::int64_t>::decode(const Json& j) {
    // The parser stores non-negative integers as unsigned, and these also pass is_number_integer,
    // so they are handled first. 9223372036854775808 is one too large and is refused instead of
    // turning negative.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonError("The number " + std::to_string(u) + " does not fit.");
        return static_cast<std::int64_t>(u);
    }
    // Numbers written with a fraction are refused, even 1.0.
    if (!j.is_number_integer())
        typeMismatch("integer", j);
    return j.get<std::int64_t>();
}

int Codec<int>::decode(const Json& j) {
    const std::int64_t v = Codec<std::int64_t>::decode(j);
    // The 64-bit decoder has already checked the type, so only the range is left: with a 32-bit
    // int, 2147483648 is refused rather than cut down.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw JsonError("The number " + std::to_string(v) + " does not fit.");
    return static_cast<int>(v);
}

Json Codec<double>::encode(double v) {
    // nlohmann would write these as null, which no reader takes back as a number.
    if (!std::isfinite(v))
        throw JsonError("The number " + std::to_string(v) + " cannot be written as JSON.");
    return v;
}

double Codec<double>::decode(const Json& j) {
    // Integers are accepted too, so 3 decodes as 3.0.
    if (!j.is_number())
        typeMismatch("number", j);
    return j.get<double>();
}

Json Codec<Timestamp>::encode(Timestamp v) {
    return time::iso8601(v);
}

Timestamp Codec<Timestamp>::decode(const Json& j) {
    if (!j.is_string())
        typeMismatch("string", j);
    try {
        return time::parseIso8601(j.get_ref<const std::string&>());
    } catch (const TimeError& e) {
        // Turned into JsonError so that a bad date fails like any other bad value.
        throw JsonError(e.message());
    }
}

Uuid Codec<Uuid>::decode(const Json& j) {
    if (!j.is_string())
        typeMismatch("string", j);
    // parse gives an empty result for text it can't read, and that becomes the error below, which
    // quotes the text.
    if (auto u = Uuid::parse(j.get_ref<const std::string&>()))
        return *u;
    throw JsonError("Not a UUID: " + j.get<std::string>());
}

Json Codec<Bytes>::encode(const Bytes& v) {
    return base64::encode(v);
}

Bytes Codec<Bytes>::decode(const Json& j) {
    if (!j.is_string())
        typeMismatch("string", j);
    if (auto b = base64::decode(j.get_ref<const std::string&>()))
        return std::move(*b);
    throw JsonError("Not valid Base64 text.");
}

} // namespace qm::json
