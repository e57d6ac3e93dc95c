#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Settings/KeysPaneState.hpp"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QVBoxLayout;

namespace qm {

class SettingsCardMessage;

/// The Update Keys pane: every app with an update key, where the key is kept and whether a backup of it exists,
/// and "Back Up…" to save one. It follows the model, so a saved backup shows at once; a backup that couldn't be
/// saved is reported under its app until a later one succeeds.
class KeysSettingsPane final : public QWidget {
    Q_OBJECT

public:
    explicit KeysSettingsPane(ScreenContext context, QWidget* parent = nullptr);
    ~KeysSettingsPane() override;

    /// The rows shown now.
    const std::vector<KeyRow>& rows() const { return shown_; }

private:
    void render();
    void rebuild();
    void addRow(QWidget* row);
    void saveBackup(const KeyRow& row);

    ScreenContext context_;
    QWidget* rowsHost_;
    QVBoxLayout* rowsLayout_;
    SettingsCardMessage* footnote_;
    std::vector<KeyRow> shown_;
    bool builtOnce_ = false;
    /// By project: why its last backup wasn't saved.
    std::map<Uuid, std::string> failures_;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
