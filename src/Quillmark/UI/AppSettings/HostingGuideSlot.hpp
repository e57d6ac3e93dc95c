#pragma once

#include "Cloudflare/CloudflareAppAddress.hpp"
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/Model/R2HostingResult.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qm {

/// What the Cloudflare hosting guide is opened with.
struct HostingGuideRequest {
    /// The app's name in the guide's sentences ("your app" when empty).
    std::string appName;
    /// The names the folder on a new address is made from, in order of preference: the app's name, its bundle ID.
    std::vector<std::string> folderNames;
    /// The app's address when it must stay as it is; none lets the user type one.
    std::optional<CloudflareAppAddress> fixed;
    /// Receives the finished set-up or the tested key.
    std::function<void(R2HostingResult)> onUse;
    /// Runs when the user closes the guide without a result.
    std::function<void()> onClose;
};

/// Shows the hosting guide window-modal on a window and gives its session; none when it can't be shown.
using HostingGuideOpener =
    std::function<std::shared_ptr<CloudflareSetupSession>(HostingGuideRequest request, QWidget* window)>;

} // namespace qm
