#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/UI/Presentation/Coordinating.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QDialog>

#include <memory>

namespace qm {

/// The App Settings sheet of a project at a tab, for the coordinator to present (the shell's sheet factory).
std::unique_ptr<QDialog> makeAppSettingsSheet(const ScreenContext& context, const Uuid& projectID, AppSettingsTab tab);

} // namespace qm
