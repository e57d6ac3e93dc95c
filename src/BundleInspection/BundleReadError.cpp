#include "BundleInspection/BundleReadError.hpp"

#include "Platform/Text/Isolation.hpp"

namespace qm {

BundleReadError BundleReadError::notAnApp(const std::filesystem::path& bundle) {
    // A path given with a trailing slash still names the bundle folder.
    std::filesystem::path name = bundle.filename();
    if (name.empty())
        name = bundle.parent_path().filename();
    return BundleReadError(text::isolated(name.string()) + " isn't an app bundle.", bundle.string());
}

} // namespace qm
