#pragma once

// Qt first: moc may read this header's includes, and it parses the standard library only after Qt has set it up.
#include <QDialog>

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qm {

/// A connect sheet with its new session, whose first step is started now and runs once the current call has
/// returned (after the caller presents the sheet): reading the project with the preferred scheme, or, given the
/// connected project, showing the app as connected already. The session lives on while its work runs, sheet or
/// no sheet.
std::unique_ptr<QDialog> makeConnectSheet(const ScreenContext& context, const std::filesystem::path& container,
                                          Uuid projectID, std::optional<std::string> scheme,
                                          std::optional<Project> alreadyConnected,
                                          HostingGuideFactory hostingGuide = {});

} // namespace qm
