#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/Model/StagedFeed.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QWidget>

#include <functional>
#include <memory>

namespace qm {

/// How the main window builds the screens that belong to other areas: the sidebar and each screen the content
/// area routes to. The shell fills it in (`defaultScreenFactory()` in ShellFactories.cpp); an area that lands
/// replaces its stub there with a line that builds its own screen. Every screen re-renders itself from the model.
struct ScreenFactory {
    std::function<std::unique_ptr<QWidget>(const ScreenContext&)> sidebar;
    std::function<std::unique_ptr<QWidget>(const ScreenContext&, const Uuid& projectID)> home;
    std::function<std::unique_ptr<QWidget>(const ScreenContext&, const Uuid& projectID, const Uuid& jobID)> progress;
    std::function<std::unique_ptr<QWidget>(const ScreenContext&, const Uuid& projectID, const Uuid& releaseID)> upload;
    std::function<std::unique_ptr<QWidget>(const ScreenContext&, const Uuid& projectID, const StagedFeed& feed)>
        feedUpload;
    std::function<std::unique_ptr<QWidget>(const ScreenContext&)> welcome;
    std::function<std::unique_ptr<QWidget>(const ScreenContext&)> welcomeTour;
};

} // namespace qm
