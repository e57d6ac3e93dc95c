#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/Model/ProjectScreen.hpp"
#include "Quillmark/Model/StagedFeed.hpp"

#include <optional>

namespace qm {

class AppModel;

/// Which screen the main window's content area shows. Two routes are equal when they show the same screen with
/// the same values; a changed route builds a new screen.
struct ContentRoute {
    enum class Kind { home, progress, upload, feedUpload, loading, welcomeTour, welcome };

    Kind kind = Kind::loading;
    std::optional<Uuid> projectID;
    std::optional<Uuid> id; ///< the job (progress) or the release (upload)
    std::optional<StagedFeed> feed;

    static ContentRoute home(const Uuid& projectID) { return {Kind::home, projectID, std::nullopt, std::nullopt}; }
    static ContentRoute progress(const Uuid& projectID, const Uuid& jobID) {
        return {Kind::progress, projectID, jobID, std::nullopt};
    }
    static ContentRoute upload(const Uuid& projectID, const Uuid& releaseID) {
        return {Kind::upload, projectID, releaseID, std::nullopt};
    }
    static ContentRoute feedUpload(const Uuid& projectID, StagedFeed feed) {
        return {Kind::feedUpload, projectID, std::nullopt, std::move(feed)};
    }
    static ContentRoute loading() { return {}; }
    static ContentRoute welcomeTour() { return {Kind::welcomeTour, std::nullopt, std::nullopt, std::nullopt}; }
    static ContentRoute welcome() { return {Kind::welcome, std::nullopt, std::nullopt, std::nullopt}; }

    friend bool operator==(const ContentRoute&, const ContentRoute&) = default;
};

/// What the route is chosen from.
struct RouteInputs {
    bool isLoaded = false;
    bool showsWelcomeTour = false;
    bool hasProjects = false;
    /// The selected project, only when the model has it.
    std::optional<Uuid> selectedProject;
    /// The selected project's screen (the model's `screen`).
    ProjectScreen screen;
    /// Whether the model's jobs still hold the job a progress screen names.
    bool screenJobKnown = false;
    /// Whether the selected project's history has been read: every screen of an app reads it.
    bool selectedHistoryRead = true;
};

/// The first rule that applies: loading until the model is loaded; the tour while it shows; with no project
/// selected a blank placeholder when there are apps, else the welcome screen; loading while the selected project's
/// history is still being read; otherwise the selected project's screen, its home when the job of its progress
/// screen is gone.
ContentRoute chooseRoute(const RouteInputs& inputs);
/// The same, reading the model (inside an observation pass, what it reads is watched).
ContentRoute chooseRoute(const AppModel& model);

} // namespace qm
