#include "Quillmark/UI/Tour/ReducedMotion.hpp"

#include <gio/gio.h>

namespace qm {

namespace {

/// The desktop's interface settings, opened once; none when the schema isn't installed (GSettings aborts on an
/// unknown schema, so it is looked up first).
GSettings* interfaceSettings() {
    static GSettings* const settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (source == nullptr)
            return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (schema == nullptr)
            return nullptr;
        GSettings* opened = nullptr;
        if (g_settings_schema_has_key(schema, "enable-animations"))
            opened = g_settings_new_full(schema, nullptr, nullptr);
        g_settings_schema_unref(schema);
        return opened;
    }();
    return settings;
}

} // namespace

bool desktopReducesMotion() {
    GSettings* settings = interfaceSettings();
    return settings != nullptr && g_settings_get_boolean(settings, "enable-animations") == FALSE;
}

} // namespace qm
