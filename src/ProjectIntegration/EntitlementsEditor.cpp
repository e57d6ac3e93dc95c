/*
 * Adds strings to a property list array by splicing text at offsets taken from a parsed outline,
 * so characters outside the splice stay as they were. A missing key goes to
 * PlistOutline::insertEntries as a whole new array. For a key that exists, the items not found in
 * its value go in before the closing tag, or into an array built to replace the value.
 */
#include "ProjectIntegration/EntitlementsEditor.hpp"

#include "ProjectIntegration/PlistOutline.hpp"
#include "ProjectIntegration/WhiteSpace.hpp"

namespace qm::EntitlementsEditor {
std::string addArrayItems(std::string_view text, std::string_view key, const std::vector<std::string>& items) {
    const auto outline = PlistOutline::parse(text);
    if (!outline)
        return std::string(text);
    const auto* entry = outline->entry(key);
    if (entry == nullptr) {
        std::vector<std::string> lines{"<key>" + std::string(key) + "</key>", "<array>"};
        for (const auto& item : items)
            lines.push_back("\t<string>" + xmlEscaped(item) + "</string>");
        lines.push_back("</array>");
        return PlistOutline::insertEntries(lines, text);
    }

    const std::string_view value = entry->value.of(text);
    std::vector<std::string> missing;
    // The search is for the exact escaped element, so the same string written with other spacing
    // or escapes counts as missing.
    for (const auto& item : items) {
        std::string written = "<string>" + xmlEscaped(item) + "</string>";
        if (value.find(written) == std::string_view::npos)
            missing.push_back(std::move(written));
    }
    if (missing.empty())
        return std::string(text);

    std::string out(text);
    const std::size_t closeInValue = value.rfind("</array>");
    if (closeInValue != std::string_view::npos) {
        const std::size_t a = entry->value.begin + closeInValue;
        const std::string_view before = lineUpTo(text, a);
        std::string inserted;
        // With the closing tag alone on its line, whole lines go in at that line's start, one tab
        // deeper than the tag. In "<array><string>a</string></array>" the items go right before
        // the tag instead.
        if (whitespace::isAll(before)) {
            for (const auto& item : missing)
                inserted += std::string(before) + "\t" + item + "\n";
            out.insert(a - before.size(), inserted);
        } else {
            for (const auto& item : missing)
                inserted += item;
            out.insert(a, inserted);
        }
        return out;
    }

    // An empty array written as one tag, a lone string or anything else: a new multi-line array.
    std::vector<std::string> kept;
    // The lone string is copied with its tags and is already escaped, so it must not pass through
    // xmlEscaped again.
    if (value.starts_with("<string") && !value.starts_with("<string/"))
        kept.emplace_back(value);
    const std::string_view upToKey = lineUpTo(text, entry->keyRange.begin);
    const std::string indentation(upToKey.substr(0, whitespace::leading(upToKey)));
    std::string replacement = "<array>\n";
    for (const auto& item : kept)
        replacement += indentation + "\t" + item + "\n";
    for (const auto& item : missing)
        replacement += indentation + "\t" + item + "\n";
    replacement += indentation + "</array>";
    out.replace(entry->value.begin, entry->value.end - entry->value.begin, replacement);
    return out;
}

} // namespace qm::EntitlementsEditor
