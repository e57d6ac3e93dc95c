/*
 * Builds the hosting guide from a request: first the session, then the guide around it, then the
 * opening. Each function uses the one before, so a caller can stop at a session or an unopened
 * guide.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideOpener.hpp"

#include "Quillmark/Model/CloudflareAccess.hpp"
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"

namespace qm {

std::shared_ptr<CloudflareSetupSession> makeHostingGuideSession(const ScreenContext& context,
                                                                const HostingGuideRequest& request) {
    const std::string appName = request.appName.empty() ? "your app" : request.appName;
    const auto& names = request.folderNames;
    // The first folder name falls back to the app name and the second to an empty string, so a
    // request with no names still gets a folder.
    const std::string folder =
        cloudflareFolderName(names.empty() ? appName : names[0], names.size() > 1 ? names[1] : std::string());
    // The callback holds the workspace and not the context, so the workspace must outlive it.
    Workspace* workspace = &context.workspace;
    return makeCloudflareSetupSession(context.model.env, context.mainQueue, appName, folder, request.fixed,
                                      [workspace](const Url& url) { workspace->openLink(url.text()); });
}

CloudflareHostingGuide* makeHostingGuide(const ScreenContext& context, QWidget* parent, HostingGuideRequest request) {
    CloudflareHostingGuide::Options options;
    options.session = makeHostingGuideSession(context, request);
    // Read back from the session so that both share the same fallback name.
    options.appName = options.session->appName();
    options.onUse = std::move(request.onUse);
    options.onClose = std::move(request.onClose);
    auto* guide = new CloudflareHostingGuide(context, std::move(options), parent);
    // The guide deletes itself on closing, so callers must not delete it afterwards.
    guide->setAttribute(Qt::WA_DeleteOnClose);
    return guide;
}

// Returns the shared session, which the caller can keep after the guide is gone.
std::shared_ptr<CloudflareSetupSession> openHostingGuide(const ScreenContext& context, HostingGuideRequest request,
                                                         QWidget* window) {
    auto* guide = makeHostingGuide(context, window, std::move(request));
    guide->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    guide->open();
    return guide->session();
}

} // namespace qm
