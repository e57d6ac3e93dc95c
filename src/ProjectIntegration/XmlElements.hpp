#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The start tags of a small XML file (Xcode's scheme and workspace files), in document order with their
/// attributes and depth. Read with expat; no DOCTYPE or entity declaration is accepted.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    int depth = 0;

    std::optional<std::string> attribute(const std::string& key) const {
        auto it = attributes.find(key);
        return it == attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

/// None when the text is not well-formed XML.
std::optional<std::vector<XmlElement>> readXmlElements(std::string_view text);

} // namespace qm
