#pragma once

#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "SettingsUI/SettingsSplitView.hpp"

#include <QWidget>

namespace qm {

/// The Settings window's content: the sidebar of panes in three sections and the selected pane beside it. Each
/// time a pane becomes the selection its view is made anew, so it starts from the settings and the model as they
/// are. The coordinator makes the window around it.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(ScreenContext context, SettingsPane selection, QWidget* parent = nullptr);

    SettingsPane selection() const { return split_->selection(); }
    void setSelection(SettingsPane pane) { split_->setSelection(pane); }
    SettingsSplitView<SettingsPane>& split() const { return *split_; }
    /// The view of the selected pane.
    QWidget* pane() const { return split_->detail(); }

    /// The selected pane's view, made for the pane.
    static QWidget* makePane(ScreenContext context, SettingsPane pane);

private:
    ScreenContext context_;
    SettingsSplitView<SettingsPane>* split_;
};

/// The content of the Settings window at a pane, as the coordinator's factory makes it.
std::unique_ptr<QWidget> makeSettingsView(const ScreenContext& context, SettingsPane pane);

} // namespace qm
