#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/UI/Kit/Coordinating.hpp"
#include "Quillmark/UI/Kit/ScreenContext.hpp"

#include <QDialog>

#include <functional>
#include <memory>

namespace qm {

/// How the coordinator builds the sheets that belong to other screen areas. The shell fills it in
/// (`defaultSheetFactory()` in Shell/ShellFactories.cpp), so the coordinator never links a screen area; an area
/// that lands adds its field here and its line there. An empty field means the sheet doesn't exist yet: the
/// operation that would show it logs and does nothing.
struct SheetFactory {
    /// The App Settings sheet of a project at a tab.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const Uuid& projectID, AppSettingsTab)> appSettings;
    /// The history sheet of a project.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const Uuid& projectID)> history;
};

} // namespace qm
