#pragma once

#include <filesystem>

namespace qm {

/// A new folder of this user's alone (0700) for one feedback mail's diagnostics: an unpredictable name inside
/// "<caches>/Feedback", which must itself be a real folder of this user (made 0700; a link or someone else's
/// folder there is refused). The zip stays after the mail is written, for the mail app to attach. Throws FileError.
std::filesystem::path makeFeedbackFolder(const std::filesystem::path& cachesFolder);

} // namespace qm
