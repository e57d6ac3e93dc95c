#pragma once

#include "Quillmark/UI/Coordinator/SheetFactory.hpp"
#include "Quillmark/UI/Shell/ScreenFactory.hpp"

#include <QDialog>
#include <QWidget>

#include <memory>

namespace qm::stubs {

// Plain stand-ins for the screens and sheets whose areas haven't landed yet, so the window routes, the sidebar
// selects and the sheets open from the first build on. Each is replaced in ShellFactories.cpp when its area lands.

std::unique_ptr<QWidget> home(const ScreenContext& context, const Uuid& projectID);
std::unique_ptr<QWidget> progress(const ScreenContext& context, const Uuid& projectID, const Uuid& jobID);
std::unique_ptr<QWidget> upload(const ScreenContext& context, const Uuid& projectID, const Uuid& releaseID);
std::unique_ptr<QWidget> feedUpload(const ScreenContext& context, const Uuid& projectID, const StagedFeed& feed);

std::unique_ptr<QDialog> historySheet(const ScreenContext& context, const Uuid& projectID);

} // namespace qm::stubs
