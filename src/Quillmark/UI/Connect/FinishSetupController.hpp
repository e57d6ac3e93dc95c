#pragma once

// Qt first: moc reads these headers, and it parses the standard library only after Qt has set it up.
#include <QDialog>

#include "Platform/Concurrency/Task.hpp"
#include "Platform/Observation/Observable.hpp"
#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/UI/Connect/FinishSetupState.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace qm {

/// "Finish Setup": the steps left to the user once Sparkle is in a project — saving a backup of the new update
/// key, pasting the two lines that start the updater, and the setup check — shown live: it re-renders when the
/// project's pending items, its key backup, its check or the check's log change, so a check started elsewhere
/// shows here too. The page is rebuilt only when its render key changes.
class FinishSetupController final : public QDialog {
    Q_OBJECT

public:
    FinishSetupController(ScreenContext context, Uuid projectID, QWidget* parent = nullptr);
    ~FinishSetupController() override;

    const FinishSetupSteps& steps() const { return steps_; }
    /// The page shown now (none before the first render or once the project is gone).
    const std::optional<FinishSetupPage>& page() const { return page_; }

    void saveBackup();
    void skipBackup();
    void openPasteTarget();
    void runCheck();
    void finishLater();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void showCheckSection();
    QWidget* makePage(const Project& project, const FinishSetupPage& page, const SetupCheckState& check);

    ScreenContext context_;
    Uuid projectID_;
    FinishSetupSteps steps_;
    /// The search for where the updater's lines go runs once, off the main thread.
    Observable<PasteTargetSearch> pasteTarget_;
    std::optional<std::string> renderedKey_;
    std::optional<FinishSetupPage> page_;
    QWidget* pageWidget_ = nullptr;
    QVBoxLayout* root_ = nullptr;
    std::unique_ptr<ObservationLoop> observation_;
    /// The search for the file the two lines go into: stopped when the sheet goes.
    OwnedTask pasteTargetSearch_;
};

} // namespace qm
