/*
 * Takes version and build from compile-time macros; one left undefined keeps its field empty.
 */
#include "Quillmark/Model/AppBundleInfo.hpp"

namespace qm {

AppBundleInfo AppBundleInfo::current() {
    AppBundleInfo info;
#ifdef QM_SHORT_VERSION
    info.shortVersion = QM_SHORT_VERSION;
#endif
#ifdef QM_BUNDLE_VERSION
    info.bundleVersion = QM_BUNDLE_VERSION;
#endif
    return info;
}

} // namespace qm
