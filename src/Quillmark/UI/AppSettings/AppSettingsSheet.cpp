/*
 * Hands the settings view out as a plain `QDialog`, so that callers needn't know the
 * `AppSettingsView` class behind it.
 */
#include "Quillmark/UI/AppSettings/AppSettingsSheet.hpp"

#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"

namespace qm {

std::unique_ptr<QDialog> makeAppSettingsSheet(const ScreenContext& context, const Uuid& projectID, AppSettingsTab tab) {
    return std::make_unique<AppSettingsView>(context, projectID, tab);
}

} // namespace qm
