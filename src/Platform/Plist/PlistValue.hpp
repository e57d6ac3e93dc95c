/*
 * Holds a property list as a tree: a node is one variant, and its array and dictionary cases hold
 * further nodes by value, so copying or comparing a node takes its whole subtree along. Readers
 * ask for the type they expect and get a null pointer when the node holds another.
 */
#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm {

// Declared ahead because the two container aliases name the type that in turn stores them.
struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDict = std::map<std::string, PlistValue>;

/// One property-list value (XML or binary form), as libplist reads it.
struct PlistValue {
    using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, Timestamp, PlistArray, PlistDict>;
    Storage value;

    PlistValue() : value(std::string()) {}
    template <class T> PlistValue(T v) : value(std::move(v)) {}
    // Being no template, this and the int constructor win over the template on an exact match, so
    // 5 is stored as std::int64_t and a literal as std::string.
    PlistValue(const char* s) : value(std::string(s)) {}
    PlistValue(int v) : value(std::int64_t{v}) {}

    bool operator==(const PlistValue&) const = default;

    template <class T> const T* get() const { return std::get_if<T>(&value); }
    const std::string* string() const { return get<std::string>(); }
    const PlistDict* dict() const { return get<PlistDict>(); }
    const PlistArray* array() const { return get<PlistArray>(); }
    /// The value under key when this is a dictionary.
    const PlistValue* find(const std::string& key) const;
};

inline const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* d = dict();
    if (d == nullptr) return nullptr;
    auto it = d->find(key);
    // The pointer leads into this node's own map, so it holds only while that entry stays in
    // place.
    return it == d->end() ? nullptr : &it->second;
}

} // namespace qm
