#pragma once

#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleasePipeline/PipelineConfiguration.hpp"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// Builds a newly set-up project once, unsigned, into a folder of its own and looks into the built app for what
/// a working update needs. Never touches the project's files, never talks to Apple, never fails: every failure
/// becomes the result's problem.
class SetupChecker final {
public:
    struct Item {
        std::string title;
        bool passed = false;
        std::string detail;
        bool operator==(const Item&) const = default;
    };
    /// Either items or a problem, never both.
    struct Result {
        std::vector<Item> items;
        std::optional<Problem> problem;
        /// No problem and every item passed (no items at all counts as passed).
        bool allPassed() const;
        bool operator==(const Result&) const = default;
    };
    using LogLine = std::function<void(const std::string&)>;

    /// The title of the item that looks, while the updater hookup is pending, for the lines that start it.
    static constexpr const char* hookupTitle = "\"Check for Updates\u2026\" is in the app";

    explicit SetupChecker(PipelineConfiguration configuration) : configuration_(std::move(configuration)) {}

    /// Writes two lines to `log` (the start and the summary) when it gets to examine an app, one otherwise. While
    /// the project's updater hookup is pending, one more item asks whether its sources start the updater.
    Result run(const Project& project, const LogLine& log, std::stop_token stop = {}) const;

    /// The derived-data folder of every check build of the project: its release derived data + "SetupCheck".
    std::filesystem::path checkFolder(const Project& project) const;

private:
    PipelineConfiguration configuration_;
};

} // namespace qm
