#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Settings/ApplePaneState.hpp"

#include <QWidget>

#include <memory>

class QPushButton;

namespace qm {

class SettingsRow;
class StatusMark;

/// The Signing & Notarization pane: the Developer ID certificate, the notarization key and the Xcode every release
/// depends on, each with its status line and mark, following every refresh of the model's environment status. The
/// key is changed through the coordinator's notary key sheet, the Xcode by choosing its application.
class AppleSettingsPane final : public QWidget {
    Q_OBJECT

public:
    explicit AppleSettingsPane(ScreenContext context, QWidget* parent = nullptr);
    ~AppleSettingsPane() override;

    /// What the pane shows now, read from the model and the settings.
    ApplePaneState currentState() const;

private:
    void render();
    void chooseXcode();

    ScreenContext context_;
    SettingsRow* certificateRow_;
    StatusMark* certificateMark_;
    SettingsRow* notaryRow_;
    QPushButton* notaryButton_;
    StatusMark* notaryMark_;
    SettingsRow* xcodeRow_;
    StatusMark* xcodeMark_;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
