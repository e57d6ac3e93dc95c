/*
 * Builds the connect sheet around a new session and starts that session's first step before
 * handing the sheet to the caller.
 */
#include "Quillmark/UI/Connect/ConnectSheets.hpp"

namespace qm {

std::unique_ptr<QDialog> makeConnectSheet(const ScreenContext& context, const std::filesystem::path& container,
                                          Uuid projectID, std::optional<std::string> scheme,
                                          std::optional<Project> alreadyConnected, HostingGuideFactory hostingGuide) {
    auto session = ConnectSession::make(container, projectID, context.model);
    auto sheet = std::make_unique<ConnectSheetController>(context, session);
    if (hostingGuide)
        sheet->setHostingGuideFactory(std::move(hostingGuide));
    // A project given as connected wins, and the preferred scheme then goes unused.
    if (alreadyConnected)
        session->start(session->showAlreadyConnected(*alreadyConnected));
    else
        session->start(session->read(std::move(scheme)));
    return sheet;
}

} // namespace qm
