#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Plist/PlistValue.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

struct PlistNode;
struct PlistNodeEntry;
using PlistNodeArray = std::vector<PlistNode>;

/// A dictionary that keeps its entries in the order of the file, so answers that walk it are deterministic.
/// Keys are unique: a key written twice keeps its first place and its last value.
struct PlistNodeDict {
    std::vector<PlistNodeEntry> entries;

    bool operator==(const PlistNodeDict&) const;
    /// The value under key, or null. A linear walk: callers that look up many keys build their own index.
    const PlistNode* find(std::string_view key) const;
    std::size_t size() const;
    bool empty() const;
};

/// One property-list value that keeps dictionary order. The old-style (text) form yields only strings,
/// data, arrays and dictionaries; XML and binary input can also give Booleans, integers, reals and dates.
struct PlistNode {
    using Storage =
        std::variant<std::string, Bytes, PlistNodeArray, PlistNodeDict, bool, std::int64_t, double, Timestamp>;
    Storage value;

    // Defined below PlistNodeEntry: building the variant needs every alternative complete (clang checks it here).
    PlistNode();
    template <class T> PlistNode(T v) : value(std::move(v)) {}
    PlistNode(const char* s);
    PlistNode(int v);

    bool operator==(const PlistNode&) const = default;

    template <class T> const T* get() const { return std::get_if<T>(&value); }
    const std::string* string() const { return get<std::string>(); }
    const PlistNodeDict* dict() const { return get<PlistNodeDict>(); }
    const PlistNodeArray* array() const { return get<PlistNodeArray>(); }
    /// The value under key when this is a dictionary, else null.
    const PlistNode* find(std::string_view key) const;

    /// The same value with sorted dictionaries (the form PlistSerialization reads and writes).
    PlistValue toPlistValue() const;
    /// A sorted value as a node; dictionaries come out in key order.
    static PlistNode fromPlistValue(const PlistValue& value);
};

struct PlistNodeEntry {
    std::string key;
    PlistNode value;

    bool operator==(const PlistNodeEntry&) const = default;
};

inline bool PlistNodeDict::operator==(const PlistNodeDict& other) const { return entries == other.entries; }
inline std::size_t PlistNodeDict::size() const { return entries.size(); }
inline bool PlistNodeDict::empty() const { return entries.empty(); }

inline PlistNode::PlistNode() : value(std::string()) {}
inline PlistNode::PlistNode(const char* s) : value(std::string(s)) {}
inline PlistNode::PlistNode(int v) : value(std::int64_t{v}) {}

} // namespace qm
