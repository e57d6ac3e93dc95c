#pragma once

#include "BuildEngine/XcodeEnvironment.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The plain-text summary at the top of a diagnostics zip: this machine, then one line per connected app.
struct DiagnosticsSummary {
    /// One connected app as the summary shows it.
    struct App {
        Project project;
        /// The app's own releases (imported items don't count); none while its history is still being read.
        std::optional<std::size_t> releaseCount = 0;
        std::optional<ReleaseJob> activeJob;
    };

    std::string appIdentity; ///< "Quillmark <short version> (<build>)"
    std::string systemVersion;
    std::optional<XcodeEnvironment> xcode;
    bool simulateApple = false;
    bool notaryKeySetUp = false;
    Timestamp exportedAt{};
    std::vector<App> apps; ///< in sidebar order

    /// Every line ended by a line feed, with a blank line between the machine and the apps.
    std::string text() const;

    /// "ready", "needsSetup", or unsupported(reason: "<reason>").
    static std::string readinessText(const Readiness& readiness);
    static std::string appLine(const App& app);
};

/// The PRETTY_NAME value of an os-release file's text, without its quotes or control characters; none without one.
std::optional<std::string> osReleasePrettyName(std::string_view text);

/// The operating system's name and version, e.g. "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64".
std::string operatingSystemVersion();

} // namespace qm
