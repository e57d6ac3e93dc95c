#pragma once

#include "Notarization/SimulatedNotaryService.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QWidget>

namespace qm {

/// The Advanced pane: where Quillmark's data folder is, the diagnostics export for a problem report, and moving
/// every app's settings and history to another Mac. Its buttons hand the work to the coordinator, which asks,
/// reports and refuses on its own; the pane only reveals the data folder.
class AdvancedSettingsPane final : public QWidget {
    Q_OBJECT

public:
    explicit AdvancedSettingsPane(ScreenContext context, QWidget* parent = nullptr);

    /// The simulated notary's scenario as the pane read it (it shows and changes nothing of it).
    SimulatedNotaryService::Scenario scenario() const { return scenario_; }

private:
    ScreenContext context_;
    SimulatedNotaryService::Scenario scenario_;
};

} // namespace qm
