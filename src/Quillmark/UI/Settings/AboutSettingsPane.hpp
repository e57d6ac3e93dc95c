#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/UI/Desktop/RelativeTimeKeeper.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Settings/AboutPaneState.hpp"

#include <QWidget>

#include <memory>

class QPushButton;

namespace qm {

class SettingsCardDivider;
class SettingsCardMessage;
class SettingsRow;
class SettingsToggleRow;
class UpdatePreferences;

/// The About pane: Quillmark's version, its privacy note, and how it updates itself, bound to the app's own
/// updater through its preferences: automatic checks, automatic downloads (only where the updater allows them),
/// when it last looked and "Check Now". Without an updater (scripted runs) the controls show disabled.
class AboutSettingsPane final : public QWidget {
    Q_OBJECT

public:
    /// `updates` may be null; it must outlive the pane otherwise.
    AboutSettingsPane(ScreenContext context, UpdatePreferences* updates, AppBundleInfo info = AppBundleInfo::current(),
                      QWidget* parent = nullptr);
    ~AboutSettingsPane() override;

private:
    void render();
    /// Tells when the updater last looked, relative to now.
    void showLastCheck(const AboutPaneState& state);

    ScreenContext context_;
    UpdatePreferences* updates_;
    SettingsToggleRow* checksRow_;
    SettingsCardDivider* downloadsDivider_;
    SettingsToggleRow* downloadsRow_;
    SettingsRow* lastCheckRow_;
    QPushButton* checkNow_;
    SettingsCardDivider* noteDivider_;
    SettingsCardMessage* note_;
    RelativeTimeKeeper lastCheckTime_;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
