#include "BundleInspection/BundleReadError.hpp"

#include "Platform/Text/Sentence.hpp"

namespace qm {

BundleReadError BundleReadError::notAnApp(const std::filesystem::path& bundle) {
    // A path given with a trailing slash still names the bundle folder.
    std::filesystem::path name = bundle.filename();
    if (name.empty())
        name = bundle.parent_path().filename();
    return BundleReadError(text::sentence("{} isn't an app bundle.", name.string()), bundle.string());
}

} // namespace qm
