/*
 * Turns an XML document into a flat list of element paths with their text, then answers lookups by
 * scanning that list. R2XML::parse feeds the bytes to expat, whose callbacks share one
 * R2XMLCollector: the stack holds the open elements, the buffer holds the text read since the last
 * tag, and a closing tag turns both into a value. texts and records work on the finished list
 * alone and rely on its order, in which an element comes after its children.
 */
#include "Hosting/R2XML.hpp"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace qm {

/// The parser's three callbacks and what they gather.
struct R2XMLCollector {
    R2XML result;
    std::vector<std::string> stack;
    std::string text;
    int cdataDepth = 0;

    static void started(void* user, const XML_Char* name, const XML_Char**) {
        auto& self = *static_cast<R2XMLCollector*>(user);
        self.stack.emplace_back(name);
        // Drops the line breaks and indentation before a child tag; an element with children keeps
        // only the text after its last child.
        self.text.clear();
    }
    static void characters(void* user, const XML_Char* data, int length) {
        auto& self = *static_cast<R2XMLCollector*>(user);
        if (self.cdataDepth == 0) {
            // expat may hand over one run of text in several calls, so the pieces are joined until
            // the next tag.
            self.text.append(data, static_cast<std::size_t>(length));
        }
    }
    static void cdataStarted(void* user) { ++static_cast<R2XMLCollector*>(user)->cdataDepth; }
    static void cdataEnded(void* user) { --static_cast<R2XMLCollector*>(user)->cdataDepth; }
    static void ended(void* user, const XML_Char*) {
        auto& self = *static_cast<R2XMLCollector*>(user);
        static constexpr std::string_view space = " \t\r\n\f\v";
        const auto first = self.text.find_first_not_of(space);
        if (first != std::string::npos) {
            const auto last = self.text.find_last_not_of(space);
            self.result.values_.push_back({self.stack, self.text.substr(first, last - first + 1)});
        }
        self.text.clear();
        if (!self.stack.empty()) {
            self.stack.pop_back();
        }
    }
};

std::optional<R2XML> R2XML::parse(std::string_view bytes) {
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser) {
        return std::nullopt;
    }
    R2XMLCollector collector;
    XML_SetUserData(parser.get(), &collector);
    XML_SetElementHandler(parser.get(), R2XMLCollector::started, R2XMLCollector::ended);
    XML_SetCharacterDataHandler(parser.get(), R2XMLCollector::characters);
    XML_SetCdataSectionHandler(parser.get(), R2XMLCollector::cdataStarted, R2XMLCollector::cdataEnded);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // Fed in pieces so a body of any size fits expat's int length.
    constexpr std::size_t piece = 1 << 20;
    // Runs at least once, so empty input still reaches expat as a final piece and fails for want
    // of a root element.
    do {
        const std::string_view chunk = bytes.substr(0, piece);
        bytes.remove_prefix(chunk.size());
        if (XML_Parse(parser.get(), chunk.data(), static_cast<int>(chunk.size()), bytes.empty()) != XML_STATUS_OK) {
            return std::nullopt;
        }
    } while (!bytes.empty());
    // A member isn't moved implicitly on return; without std::move the whole list would be copied.
    return std::move(collector.result);
}

std::vector<std::string> R2XML::texts(std::string_view name) const {
    std::vector<std::string> result;
    for (const Value& value : values_) {
        if (!value.path.empty() && value.path.back() == name) {
            result.push_back(value.text);
        }
    }
    return result;
}

std::vector<std::map<std::string, std::string>> R2XML::records(std::string_view element,
                                                               const std::vector<std::string>& fields) const {
    std::vector<std::map<std::string, std::string>> result;
    std::optional<std::map<std::string, std::string>> open;
    std::size_t openDepth = 0;
    for (const Value& value : values_) {
        if (value.path.size() < 2) {
            continue;
        }
        const auto last = std::find(value.path.rbegin(), value.path.rend(), element);
        if (last == value.path.rend()) {
            continue;
        }
        // The index of the innermost `element` in the path: for a/Contents/Key it is 1, equal to
        // size 3 minus 2, so Key is a direct child.
        const std::size_t depth = static_cast<std::size_t>(value.path.rend() - last) - 1;
        const std::string& leaf = value.path.back();
        if (depth != value.path.size() - 2 || std::find(fields.begin(), fields.end(), leaf) == fields.end()) {
            continue;
        }
        // The flat list has no mark where a record ends, so a field seen again starts the next:
        // Key=a, Size=1, Key=b closes {Key: a, Size: 1} at the second Key.
        if (!open || openDepth != depth || open->contains(leaf)) {
            if (open) {
                result.push_back(std::move(*open));
            }
            open.emplace();
            openDepth = depth;
        }
        (*open)[leaf] = value.text;
    }
    if (open) {
        result.push_back(std::move(*open));
    }
    return result;
}

} // namespace qm
