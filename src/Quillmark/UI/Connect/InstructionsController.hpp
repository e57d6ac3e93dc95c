#pragma once

// Qt first: moc reads these headers, and it parses the standard library only after Qt has set it up.
#include <QDialog>

#include "Platform/Concurrency/Task.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/UI/Connect/InstructionsState.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <optional>

class QVBoxLayout;

namespace qm {

/// "Set Up by Hand": for a project connected without letting Quillmark edit it, every change the setup would
/// have made as numbered cards with the exact values and code to paste, "Create Key" while the app has no update
/// key, and the hand-over to the setup check. It loads once when shown and again after "Create Key"; it doesn't
/// follow the model.
class InstructionsController final : public QDialog {
    Q_OBJECT

public:
    InstructionsController(ScreenContext context, Uuid projectID, QWidget* parent = nullptr);

    const InstructionsLoad& loaded() const { return load_; }
    /// Whether the first load has ended (the spinner is gone).
    bool isLoaded() const { return rendered_; }

    /// Reads the project again and shows its steps.
    void reload();
    void copyStep(std::size_t index);
    void createKey();
    void checkSetup();
    void closeSheet();

private:
    Task<void> reloading();
    void render(const Project& project);

    ScreenContext context_;
    Uuid projectID_;
    InstructionsLoad load_;
    bool rendered_ = false;
    bool creatingKey_ = false;
    QWidget* page_ = nullptr;
    QVBoxLayout* root_ = nullptr;
    /// The reading of the project for the steps: stopped when the sheet goes.
    OwnedTask reading_;
};

} // namespace qm
