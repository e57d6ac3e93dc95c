/*
 * Reads the leading number out of an Xcode version text and decides from it whether a warning is
 * due. The warning text asks isTested, which asks majorVersion, so a version that can't be read
 * counts as tested and produces no warning. The hash covers the same four fields that equality
 * compares.
 */
#include "BuildEngine/XcodeEnvironment.hpp"

#include "Platform/Text/Text.hpp"

#include <limits>

namespace qm {

std::optional<int> XcodeEnvironment::majorVersion() const {
    std::size_t begin = version.find_first_not_of('.');
    if (begin == std::string::npos)
        return std::nullopt;
    std::size_t end = version.find('.', begin);
    // For "26.1" begin is 0 and end is 2, which gives "26"; without a later dot the piece runs to
    // the end.
    const std::string_view piece = std::string_view(version).substr(begin, end == std::string::npos ? end : end - begin);
    const auto value = text::decimalInteger(piece);
    // The range check comes before the cast, so a number too large for int gives none instead of a
    // wrong version.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

bool XcodeEnvironment::isTested() const {
    auto major = majorVersion();
    return !major || (*major >= testedMajorVersionsLower && *major <= testedMajorVersionsUpper);
}

std::optional<std::string> XcodeEnvironment::testedVersionNote() const {
    if (isTested())
        return std::nullopt;
    return "Quillmark is tested with Xcode " + std::to_string(testedMajorVersionsLower) + " and " +
           std::to_string(testedMajorVersionsUpper) + ". Releases with Xcode " + version + " may not work as expected.";
}

} // namespace qm

std::size_t std::hash<qm::XcodeEnvironment>::operator()(const qm::XcodeEnvironment& environment) const noexcept {
    std::size_t h = std::hash<std::string>()(environment.developerDir);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(environment.version));
    mix(std::hash<std::string>()(environment.buildVersion));
    mix(environment.licenseAccepted ? 1 : 2);
    return h;
}
