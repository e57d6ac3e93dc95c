#pragma once

// The JSON kit every stored record and log line goes through.
//
// Rules (shared by every record):
// - a required key that is missing, null or of the wrong JSON type fails the whole record;
// - an optional key that is missing or null reads as none; writers leave absent optionals out;
// - unknown keys are ignored; integers are never read from non-integer numbers;
// - an enumeration without payload is its raw value (see EnumTraits);
// - an enumeration with payloads is {"case": {"_0": …, "label": …}} (see keyed/keyedCase);
// - UUIDs are upper-case text, bytes Base64 text, dates ISO 8601 (see Platform/Time).

#include "Platform/Core/Error.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm {

class JsonError final : public Error {
public:
    using Error::Error;
};

namespace json {

using Json = nlohmann::json;

/// Parses UTF-8 JSON text; throws JsonError on malformed input.
Json parse(std::string_view text);
/// Pretty output: two-space indent, keys sorted by byte order, "/" not escaped, UTF-8 kept.
std::string pretty(const Json& value);
/// One-line output for log lines: no spaces, keys sorted by byte order, "/" not escaped.
std::string compact(const Json& value);

/// Name of the JSON type of a value, for error texts ("string", "number", "object", …).
std::string typeName(const Json& value);

/// Raw values of an enumeration without payloads. Specialize with
///   static constexpr std::array<std::pair<E, std::string_view>, N> cases{{...}};
/// The raw value of each case is its text in the stored form.
template <class E> struct EnumTraits;

template <class E, class = void> struct HasEnumTraits : std::false_type {};
template <class E> struct HasEnumTraits<E, std::void_t<decltype(EnumTraits<E>::cases)>> : std::true_type {};

template <class E> std::string_view rawValue(E value) {
    for (const auto& [c, raw] : EnumTraits<E>::cases)
        if (c == value) return raw;
    return {};
}

template <class E> std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, text] : EnumTraits<E>::cases)
        if (text == raw) return c;
    return std::nullopt;
}

/// Encoding and decoding of one type. Specialize for records:
///   template <> struct Codec<Project> { static Json encode(const Project&); static Project decode(const Json&); };
/// decode throws JsonError when the value breaks the rules.
template <class T, class = void> struct Codec;

template <class T> Json encode(const T& value) { return Codec<T>::encode(value); }
template <class T> T decode(const Json& value) { return Codec<T>::decode(value); }

/// Reads the fields of one JSON object under the rules above.
class Reader final {
public:
    /// Throws JsonError when the value is not an object.
    explicit Reader(const Json& object);
    /// The reader keeps a reference: reading a temporary would leave it dangling.
    explicit Reader(const Json&&) = delete;

    template <class T> T required(std::string_view key) const {
        const Json* v = find(key);
        if (v == nullptr || v->is_null()) missing(key);
        return decodeField<T>(key, *v);
    }

    template <class T> std::optional<T> optional(std::string_view key) const {
        const Json* v = find(key);
        if (v == nullptr || v->is_null()) return std::nullopt;
        return decodeField<T>(key, *v);
    }

    /// Present and not null.
    bool has(std::string_view key) const;
    const Json& object() const { return object_; }

private:
    const Json* find(std::string_view key) const;
    [[noreturn]] static void missing(std::string_view key);
    [[noreturn]] static void rethrow(std::string_view key, const std::exception& e);

    template <class T> static T decodeField(std::string_view key, const Json& v) {
        try {
            return Codec<T>::decode(v);
        } catch (const std::exception& e) {
            rethrow(key, e);
        }
    }

    const Json& object_;
};

/// Builds one JSON object; absent optionals are left out, never written as null.
class Writer final {
public:
    template <class T> Writer& set(std::string_view key, const T& value) {
        object_[std::string(key)] = Codec<T>::encode(value);
        return *this;
    }
    template <class T> Writer& set(std::string_view key, const std::optional<T>& value) {
        if (value) object_[std::string(key)] = Codec<T>::encode(*value);
        return *this;
    }
    Json take() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

/// One case of an enumeration with payloads, as read from {"case": {...}}.
struct KeyedCase {
    std::string name;
    const Json* payload; ///< the case's payload object (points into the read value)
};

/// Reads the keyed form. Throws JsonError "Invalid number of keys found, expected one."
/// when the object has no key or more than one; "Expected an object …" when it is not an object.
KeyedCase keyedCase(const Json& value);
/// Writes the keyed form {"<caseName>": payload}; a case without payload has {} as payload.
Json keyed(std::string_view caseName, Json payload = Json::object());
/// Error for a case name that names no case of the enumeration.
[[noreturn]] void unknownCase(std::string_view typeName, std::string_view caseName);

// --- Codecs of the basic types -------------------------------------------------------------

template <> struct Codec<bool> {
    static Json encode(bool v) { return v; }
    static bool decode(const Json& j);
};

template <> struct Codec<std::string> {
    static Json encode(const std::string& v) { return v; }
    static std::string decode(const Json& j);
};

template <> struct Codec<std::int64_t> {
    static Json encode(std::int64_t v) { return v; }
    static std::int64_t decode(const Json& j);
};

template <> struct Codec<int> {
    static Json encode(int v) { return v; }
    static int decode(const Json& j);
};

template <> struct Codec<double> {
    /// Throws JsonError for NaN and infinities, which JSON cannot hold.
    static Json encode(double v);
    static double decode(const Json& j);
};

template <> struct Codec<Timestamp> {
    static Json encode(Timestamp v);
    static Timestamp decode(const Json& j);
};

template <> struct Codec<Uuid> {
    static Json encode(const Uuid& v) { return v.text(); }
    static Uuid decode(const Json& j);
};

/// Bytes are Base64 text.
template <> struct Codec<Bytes> {
    static Json encode(const Bytes& v);
    static Bytes decode(const Json& j);
};

/// Pass-through for values kept as JSON.
template <> struct Codec<Json> {
    static Json encode(const Json& v) { return v; }
    static Json decode(const Json& j) { return j; }
};

[[noreturn]] void typeMismatch(std::string_view expected, const Json& found);

template <class T> struct Codec<std::vector<T>> {
    static Json encode(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Codec<T>::encode(e));
        return a;
    }
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) typeMismatch("array", j);
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& e : j) out.push_back(Codec<T>::decode(e));
        return out;
    }
};

template <class T> struct Codec<std::map<std::string, T>> {
    static Json encode(const std::map<std::string, T>& v) {
        Json o = Json::object();
        for (const auto& [k, e] : v) o[k] = Codec<T>::encode(e);
        return o;
    }
    static std::map<std::string, T> decode(const Json& j) {
        if (!j.is_object()) typeMismatch("object", j);
        std::map<std::string, T> out;
        for (auto it = j.begin(); it != j.end(); ++it) out.emplace(it.key(), Codec<T>::decode(it.value()));
        return out;
    }
};

/// Enumerations without payload: their raw value.
template <class E> struct Codec<E, std::enable_if_t<std::is_enum_v<E> && HasEnumTraits<E>::value>> {
    static Json encode(E v) { return std::string(rawValue(v)); }
    static E decode(const Json& j) {
        if (!j.is_string()) typeMismatch("string", j);
        auto text = j.get_ref<const std::string&>();
        if (auto e = fromRawValue<E>(text)) return *e;
        throw JsonError("Cannot initialize from invalid raw value " + text);
    }
};

/// Tables keyed by an enumeration's raw values.
template <class E, class T> struct Codec<std::map<E, T>, std::enable_if_t<HasEnumTraits<E>::value>> {
    static Json encode(const std::map<E, T>& v) {
        Json o = Json::object();
        for (const auto& [k, e] : v) o[std::string(rawValue(k))] = Codec<T>::encode(e);
        return o;
    }
    static std::map<E, T> decode(const Json& j) {
        if (!j.is_object()) typeMismatch("object", j);
        std::map<E, T> out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto k = fromRawValue<E>(it.key());
            if (!k) throw JsonError("Cannot initialize from invalid raw value " + it.key());
            out.emplace(*k, Codec<T>::decode(it.value()));
        }
        return out;
    }
};

} // namespace json
} // namespace qm
