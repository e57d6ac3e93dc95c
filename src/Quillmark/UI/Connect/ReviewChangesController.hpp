#pragma once

#include "ProjectIntegration/SetupPlan.hpp"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qm {

/// "Review Changes": every file change of a setup plan as a coloured diff, one section per change, with the
/// promise of a backup. Read-only with "Done" (the connect sheet's review), or a confirmation whose apply button
/// closes the sheet and then, on a later turn of the event loop, runs `onApply` (the sandbox fix). Built once;
/// it never changes the plan.
class ReviewChangesController final : public QDialog {
    Q_OBJECT

public:
    ReviewChangesController(SetupPlan plan, std::optional<std::filesystem::path> projectDirectory,
                            std::optional<std::string> applyTitle, std::function<void()> onApply,
                            QWidget* parent = nullptr);

    /// Closes without applying (Cancel, Done, Escape).
    void close();
    /// Closes, then applies.
    void apply();

private:
    std::function<void()> onApply_;
};

} // namespace qm
