/*
 * Turns codesign's printed text and entitlement bytes into one SignatureDetails value. The display
 * is walked line by line against fixed prefixes, then the entitlements are read as a property list
 * and single switches are looked up in it. Unreadable input leaves the defaults in place, so a
 * false flag can mean either off or not readable.
 */
#include "BundleInspection/SignatureDetails.hpp"

#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <algorithm>

namespace qm {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

// Entitlement switches count only as a real Boolean true or the number 1; a string "true" is not enough.
bool entitlementOn(const PlistValue& entitlements, std::string_view key) {
    const PlistValue* value = entitlements.find(std::string(key));
    if (value == nullptr)
        return false;
    if (const auto* b = value->get<bool>())
        return *b;
    // An integer 1 is on, while 0 or 2 is off; other types fall through to the final false.
    if (const auto* i = value->get<std::int64_t>())
        return *i == 1;
    if (const auto* d = value->get<double>())
        return *d == 1.0;
    return false;
}

PlistValue entitlementsDictionary(const std::optional<Bytes>& bytes) {
    if (!bytes)
        return PlistDict{};
    // Older tools print a binary blob header before the XML; skip to the first "<".
    auto start = std::find(bytes->begin(), bytes->end(), std::uint8_t{'<'});
    // Covers empty bytes too, and must come before `&*start` below, because the end iterator can't
    // be dereferenced.
    if (start == bytes->end())
        return PlistDict{};
    try {
        PlistValue value = PlistSerialization::read(
            std::string_view(reinterpret_cast<const char*>(&*start), static_cast<std::size_t>(bytes->end() - start)));
        // A property list that parses but has, say, an array at the top is treated like an
        // unreadable one.
        if (value.dict() != nullptr)
            return value;
    } catch (const Error&) {
    }
    return PlistDict{};
}

} // namespace

std::optional<std::string> SignatureDetails::developerIDAuthority() const {
    for (const auto& authority : authorities)
        if (startsWith(authority, developerIDPrefix))
            return authority;
    return std::nullopt;
}

SignatureDetails SignatureDetails::parse(std::string_view display, const std::optional<Bytes>& entitlements) {
    SignatureDetails details;
    for (const std::string_view line : text::nonEmptyParts(display, '\n')) {
        // The number passed to substr is the prefix's length and must change with it. Matching at
        // the line's start keeps "TeamIdentifier=" from being taken for this one.
        if (startsWith(line, "Identifier="))
            details.identifier = std::string(line.substr(11));
        // Kept in printed order, which developerIDAuthority relies on when it returns the first
        // match.
        if (startsWith(line, "Authority="))
            details.authorities.emplace_back(line.substr(10));
        if (startsWith(line, "TeamIdentifier=")) {
            // codesign prints the words "not set" for a signature without a team; they must not
            // end up as a team ID.
            const std::string_view team = line.substr(15);
            details.teamID = team == "not set" ? std::nullopt : std::optional<std::string>(team);
        }
        if (startsWith(line, "Timestamp="))
            details.hasSecureTimestamp = true;
        if (line == "Signature=adhoc")
            details.isAdHoc = true;
        if (startsWith(line, "CodeDirectory")) {
            // For `flags=0x10002(adhoc,runtime)` the rest starts at `0x10002` and both words are
            // found, so both fields become true. Ad hoc signing is thus recognised from this line
            // or from "Signature=adhoc".
            const std::size_t flags = line.find("flags=");
            if (flags != std::string_view::npos) {
                const std::string_view rest = line.substr(flags + 6);
                if (rest.find("runtime") != std::string_view::npos)
                    details.hardenedRuntime = true;
                if (rest.find("adhoc") != std::string_view::npos)
                    details.isAdHoc = true;
            }
        }
    }

    const PlistValue dictionary = entitlementsDictionary(entitlements);
    details.getTaskAllow = entitlementOn(dictionary, getTaskAllowEntitlement);
    details.sandboxed = entitlementOn(dictionary, SparkleSandbox::sandboxEntitlement);
    details.networkClient = entitlementOn(dictionary, SparkleSandbox::networkClientEntitlement);
    details.machLookupNames =
        SparkleSandbox::lookupNames(dictionary.find(std::string(SparkleSandbox::machLookupEntitlement)));
    details.rawOutput = std::string(display);
    return details;
}

} // namespace qm
