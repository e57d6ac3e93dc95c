/*
 * Looks up dictionary entries and converts between the ordered PlistNode tree and the PlistValue
 * tree. Both conversions visit the variant and rebuild arrays and dictionaries recursively, while
 * scalars are copied over with their type unchanged. The source tree isn't modified, and the
 * result shares nothing with it.
 */
#include "Platform/Plist/PlistNode.hpp"

namespace qm {

// Returns a pointer into entries, so it is valid only until the entries are changed or destroyed.
const PlistNode* PlistNodeDict::find(std::string_view key) const {
    for (const auto& entry : entries)
        if (entry.key == key)
            return &entry.value;
    return nullptr;
}

// A node of another type gives null just like a missing key, so the two cases can't be told apart
// here.
const PlistNode* PlistNode::find(std::string_view key) const {
    const auto* d = dict();
    return d == nullptr ? nullptr : d->find(key);
}

PlistValue PlistNode::toPlistValue() const {
    return std::visit(
        [](const auto& v) -> PlistValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PlistNodeArray>) {
                PlistArray out;
                out.reserve(v.size());
                for (const auto& item : v)
                    out.push_back(item.toPlistValue());
                return out;
            } else if constexpr (std::is_same_v<T, PlistNodeDict>) {
                PlistDict out;
                // Should entries hold a key twice, the later value wins, in line with the rule for
                // PlistNodeDict.
                for (const auto& entry : v.entries)
                    out.insert_or_assign(entry.key, entry.value.toPlistValue());
                return out;
            } else {
                return PlistValue(v);
            }
        },
        value);
}

PlistNode PlistNode::fromPlistValue(const PlistValue& value) {
    return std::visit(
        [](const auto& v) -> PlistNode {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PlistArray>) {
                PlistNodeArray out;
                out.reserve(v.size());
                for (const auto& item : v)
                    out.push_back(fromPlistValue(item));
                return out;
            } else if constexpr (std::is_same_v<T, PlistDict>) {
                PlistNodeDict out;
                out.entries.reserve(v.size());
                // Entries follow the iteration order of the source, so a file's original order
                // isn't restored by a round trip through PlistValue.
                for (const auto& [key, item] : v)
                    out.entries.push_back({key, fromPlistValue(item)});
                return out;
            } else {
                return PlistNode(v);
            }
        },
        value.value);
}

} // namespace qm
