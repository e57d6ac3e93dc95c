#pragma once

#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/UI/Presentation/Coordinating.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <memory>

class QWidget;

namespace qm {

class CloudflareHostingGuide;

/// The set-up session a request asks for: the app's name ("your app" when the request has none), its folder on
/// a new address from the request's folder names, the environment's sign-in and set-up driver, the browser opened
/// through the workspace.
std::shared_ptr<CloudflareSetupSession> makeHostingGuideSession(const ScreenContext& context,
                                                                const HostingGuideRequest& request);

/// The hosting guide over a new session for the request, a child of `parent`, not yet shown; it deletes itself
/// when closed. The connect sheet opens it through this (its `HostingGuideFactory`, which the shell plugs in).
CloudflareHostingGuide* makeHostingGuide(const ScreenContext& context, QWidget* parent, HostingGuideRequest request);

/// makeHostingGuide, shown window-modal on `window` (application-modal without one); gives the session. The
/// coordinator's `showHostingGuide`, which App Settings asks, is this (the shell hands it over).
std::shared_ptr<CloudflareSetupSession> openHostingGuide(const ScreenContext& context, HostingGuideRequest request,
                                                         QWidget* window);

} // namespace qm
