/*
 * Converts between PlistValue and the binary and XML property-list forms by way of libplist's C
 * node trees. Reading parses the bytes into a tree and copies it out recursively with fromNode;
 * writing checks the strings, builds a tree with toNode and has libplist serialize it. A tree
 * belongs to one PlistHandle on its root, and child nodes are merely borrowed from it. Failures
 * surface as PlistError, and nesting is limited in both directions.
 */
#include "Platform/Plist/PlistSerialization.hpp"

#include <plist/plist.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace qm {
namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t referenceDateUnixSeconds = 978307200;
// Deeper nesting than this is refused rather than risking the stack on hostile files.
constexpr int maxDepth = 512;

// Shared by the failures of reading: bad bytes, an unsupported node type and nesting that is too
// deep look the same to the caller.
const char* const notAPlist = "The data couldn't be read because it isn't in the correct format.";

// plist_free releases a node with everything below it, so a handle belongs on a root and never on
// a child that is already attached.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

PlistValue fromNode(plist_t node, int depth);

// Walks the dictionary with libplist's iterator. The iterator and each key are allocated for the
// caller and released with free, while the child still belongs to the tree and must not be freed.
PlistValue fromDict(plist_t node, int depth) {
    PlistDict dict;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (it == nullptr)
        return dict;
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &key, &child);
        // A null child marks the end of the walk; free accepts the null key that comes with it.
        if (child == nullptr) {
            std::free(key);
            break;
        }
        std::string k = key != nullptr ? key : "";
        std::free(key);
        dict.insert_or_assign(std::move(k), fromNode(child, depth + 1));
    }
    std::free(it);
    return dict;
}

PlistValue fromNode(plist_t node, int depth) {
    // The root is at depth 0, so values down to depth 512 are read and the next level is refused
    // before it recurses.
    if (depth > maxDepth)
        throw PlistError(notAPlist);
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // libplist keeps negative integers in two's complement.
        return static_cast<std::int64_t>(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    // Strings and keys need different getters, but both hand over an allocated C string that is
    // copied and then freed.
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &s);
        else
            plist_get_key_val(node, &s);
        std::string out = s != nullptr ? s : "";
        std::free(s);
        return out;
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        // This pointer leads into the node itself, unlike the strings above, so the bytes are
        // copied and nothing is freed. Null becomes empty data.
        const char* p = plist_get_data_ptr(node, &length);
        if (p == nullptr)
            return Bytes{};
        return Bytes(reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + length);
    }
    case PLIST_DATE: {
        std::int32_t sec = 0;
        std::int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Moves the date from the 2001 epoch to the Unix epoch in 64-bit arithmetic: 0 seconds
        // becomes 978307200. With 123456 microseconds on top, the rounding below leaves 123
        // milliseconds.
        auto micros = std::chrono::microseconds((std::int64_t{sec} + referenceDateUnixSeconds) * 1000000 + usec);
        // The binary form keeps dates as doubles; rounding undoes their last-digit error.
        return std::chrono::round<std::chrono::milliseconds>(std::chrono::sys_time<std::chrono::microseconds>(micros));
    }
    case PLIST_ARRAY: {
        PlistArray array;
        const std::uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            array.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
        return array;
    }
    case PLIST_DICT:
        return fromDict(node, depth);
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        // A UID is represented as a dictionary whose only key is CF$UID, holding the number.
        return PlistDict{{"CF$UID", PlistValue(static_cast<std::int64_t>(v))}};
    }
    case PLIST_NONE:
        break;
    }
    // Reached by nodes without a type and by any type that has no case above.
    throw PlistError(notAPlist);
}

plist_t toNode(const PlistValue& value, int depth);

// Visitor that creates the libplist node for each alternative of a PlistValue. The returned node
// belongs to the caller until it is attached to a parent, which then owns it. depth is the level
// of the value being visited; containers pass depth + 1 to their children.
struct NodeBuilder {
    int depth;

    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    plist_t operator()(std::int64_t v) const { return plist_new_uint(static_cast<std::uint64_t>(v)); }
    plist_t operator()(double v) const { return plist_new_real(v); }
    // Just the text up to the first NUL would arrive here, which is why build() runs
    // checkStrings() first.
    plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
    plist_t operator()(const Bytes& b) const {
        return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    plist_t operator()(const Timestamp& t) const {
        const auto ms = t.time_since_epoch().count() - referenceDateUnixSeconds * 1000;
        auto sec = ms / 1000;
        auto rem = ms % 1000;
        // Division truncates toward zero, so dates before 2001 need a correction to keep the
        // fraction positive. For -1500 ms it gives -1 s and -500 ms, which become -2 s and 500 ms,
        // the same instant.
        if (rem < 0) {
            rem += 1000;
            sec -= 1;
        }
        return plist_new_date(static_cast<std::int32_t>(sec), static_cast<std::int32_t>(rem * 1000));
    }
    plist_t operator()(const PlistArray& a) const {
        // The handle frees the half-built container if a nested toNode() throws. On success
        // release() gives up ownership, so the node isn't freed twice.
        PlistHandle node(plist_new_array());
        for (const auto& e : a)
            plist_array_append_item(static_cast<plist_t>(node.get()), toNode(e, depth + 1));
        return static_cast<plist_t>(node.release());
    }
    plist_t operator()(const PlistDict& d) const {
        PlistHandle node(plist_new_dict());
        for (const auto& [k, e] : d)
            plist_dict_set_item(static_cast<plist_t>(node.get()), k.c_str(), toNode(e, depth + 1));
        return static_cast<plist_t>(node.release());
    }
};

// Counts depth like fromNode, from 0 at the root. The exception unwinds through the handles of the
// enclosing containers, which free what was built so far.
plist_t toNode(const PlistValue& value, int depth) {
    if (depth > maxDepth)
        throw PlistError("The property list is nested too deeply to be written.");
    return std::visit(NodeBuilder{depth}, value.value);
}

void checkStrings(const PlistValue& value) {
    // libplist stores C strings: an embedded NUL would silently cut the text.
    if (const auto* s = value.string(); s != nullptr && s->find('\0') != std::string::npos)
        throw PlistError("A property-list string can't contain a NUL character.");
    if (const auto* a = value.array())
        for (const auto& e : *a)
            checkStrings(e);
    // Keys pass through C strings as well, so they are held to the same rule as values.
    if (const auto* d = value.dict())
        for (const auto& [k, e] : *d) {
            if (k.find('\0') != std::string::npos)
                throw PlistError("A property-list key can't contain a NUL character.");
            checkStrings(e);
        }
}

// Checks the whole value before the first node is created, then hands the finished tree to a
// handle. Both writers start here.
PlistHandle build(const PlistValue& value) {
    checkStrings(value);
    return PlistHandle(toNode(value, 0));
}

} // namespace

PlistValue PlistSerialization::read(std::string_view bytes) {
    // libplist takes the length as 32 bits, so larger input is refused here instead of being cut
    // by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw PlistError(notAPlist);
    // XML can't hold NUL, but libplist's XML reader keeps it inside a string and then aborts on its own length
    // check when the string is read. The binary reader stops strings at NUL itself.
    if (!bytes.starts_with("bplist") && bytes.find('\0') != std::string_view::npos)
        throw PlistError(notAPlist);
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    // Success is judged by the root alone: it starts as null and stays so when nothing could be
    // parsed.
    if (root == nullptr)
        throw PlistError(notAPlist);
    PlistHandle handle(root);
    return fromNode(root, 0);
}

PlistValue PlistSerialization::read(const Bytes& bytes) {
    return read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PlistValue PlistSerialization::readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The reason comes from errno, so no other call may come between opening the stream and this
    // message.
    if (!in)
        throw PlistError("Couldn't read " + path.string() + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw PlistError("Couldn't read " + path.string() + ".");
    return read(std::string_view(bytes));
}

// libplist allocates the output, so it is copied into the string by its length and then returned
// to the library's own free function.
std::string PlistSerialization::xml(const PlistValue& value) {
    auto root = build(value);
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &out, &length);
    if (out == nullptr)
        throw PlistError("The property list couldn't be written.");
    std::string text(out, length);
    plist_to_xml_free(out);
    return text;
}

Bytes PlistSerialization::binary(const PlistValue& value) {
    auto root = build(value);
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(root.get()), &out, &length);
    // A null buffer is the sign of failure; the pointer was set to null beforehand so that this
    // test is reliable.
    if (out == nullptr)
        throw PlistError("The property list couldn't be written.");
    // The copy goes by length because binary output contains zero bytes and can't be treated as a
    // C string.
    Bytes bytes(reinterpret_cast<const std::uint8_t*>(out), reinterpret_cast<const std::uint8_t*>(out) + length);
    plist_to_bin_free(out);
    return bytes;
}

} // namespace qm
