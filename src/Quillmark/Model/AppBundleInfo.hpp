#pragma once

#include <optional>
#include <string>

namespace qm {

/// Quillmark's own version, as the app names itself in what it exports.
struct AppBundleInfo {
    std::optional<std::string> shortVersion;  ///< e.g. "0.1.0"
    std::optional<std::string> bundleVersion; ///< the build

    /// The version this program was built as.
    static AppBundleInfo current();

    /// "Quillmark <short version> (<build>)", each "?" when unknown.
    std::string identity() const {
        return "Quillmark " + shortVersion.value_or("?") + " (" + bundleVersion.value_or("?") + ")";
    }
};

} // namespace qm
