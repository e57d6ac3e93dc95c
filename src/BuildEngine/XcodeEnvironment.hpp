#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace qm {

/// The Xcode the builds use: its developer folder, version, build and whether its licence was accepted.
struct XcodeEnvironment {
    /// The Xcode major versions the program is tested with (a closed range).
    static constexpr int testedMajorVersionsLower = 26;
    static constexpr int testedMajorVersionsUpper = 27;

    std::string developerDir;
    std::string version;      ///< as printed after "Xcode ", e.g. "26.1"; empty when unknown
    std::string buildVersion; ///< as printed after "Build version "; empty when unknown
    bool licenseAccepted = false;

    /// The first non-empty "."-separated piece of `version` read as a decimal number.
    std::optional<int> majorVersion() const;
    /// True when the major version is unknown or within the tested range.
    bool isTested() const;
    /// The warning shown for an untested Xcode; none when it is tested.
    std::optional<std::string> testedVersionNote() const;

    friend bool operator==(const XcodeEnvironment&, const XcodeEnvironment&) = default;
};

} // namespace qm

template <> struct std::hash<qm::XcodeEnvironment> {
    std::size_t operator()(const qm::XcodeEnvironment& environment) const noexcept;
};
