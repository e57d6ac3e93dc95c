/*
 * Fills the Settings window with a split view whose sidebar comes from settingsPanes and whose
 * pane widgets come from makePane. The split view receives makePane as a callback. A new pane
 * therefore needs a case there as well as a sidebar item.
 */
#include "Quillmark/UI/Settings/SettingsView.hpp"

#include "Quillmark/UI/Settings/AboutSettingsPane.hpp"
#include "Quillmark/UI/Settings/AdvancedSettingsPane.hpp"
#include "Quillmark/UI/Settings/AppleSettingsPane.hpp"
#include "Quillmark/UI/Settings/GeneralSettingsPane.hpp"
#include "Quillmark/UI/Settings/KeysSettingsPane.hpp"
#include "Quillmark/UI/Settings/SettingsPanes.hpp"

#include <QVBoxLayout>

namespace qm {

// The callback holds its own copy of the context and doesn't capture this view.
SettingsView::SettingsView(ScreenContext context, SettingsPane selection, QWidget* parent)
    : QWidget(parent), context_(context),
      split_(new SettingsSplitView<SettingsPane>(
          settingsPanes::sidebarSections(), selection,
          [context](const SettingsPane& pane) { return makePane(context, pane); })) {
    setObjectName(QStringLiteral("settingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the split view to this widget's layout makes this widget its parent, which then
    // deletes it.
    layout->addWidget(split_);
}

// No parent is passed to the new pane, so the caller has to take ownership of it.
QWidget* SettingsView::makePane(ScreenContext context, SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return new GeneralSettingsPane(context);
    case SettingsPane::apple:
        return new AppleSettingsPane(context);
    case SettingsPane::keys:
        return new KeysSettingsPane(context);
    case SettingsPane::advanced:
        return new AdvancedSettingsPane(context);
    case SettingsPane::about:
        return new AboutSettingsPane(context, context.coordinator.updatePreferences());
    }
    return nullptr;
}

std::unique_ptr<QWidget> makeSettingsView(const ScreenContext& context, SettingsPane pane) {
    return std::make_unique<SettingsView>(context, pane);
}

} // namespace qm
