#pragma once

#include "Quillmark/Model/ModelHarness.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/RecordingCoordinator.hpp"
#include "fakes/RecordingDialogService.hpp"
#include "fakes/RecordingWorkspace.hpp"

namespace qm::testing {

/// A screen's world in one line: `ScreenHarness h;` gives the model harness (a simulated model on a
/// ManualMainQueue and a ManualClock, nothing loaded) with a recording coordinator, dialog service and workspace
/// and a scheduler on the harness's clock, and `h.context()` to build screens with. After changing the model, run
/// `h.queue.runUntilIdle()` so observation loops re-render.
class ScreenHarness : public ModelHarness {
public:
    ScreenHarness() = default;
    explicit ScreenHarness(Options options) : ModelHarness(std::move(options)) {}

    ScreenContext context() { return ScreenContext{*model, coordinator, dialogs, workspace, queue, *clock, scheduler}; }

    fakes::RecordingCoordinator coordinator;
    fakes::RecordingDialogService dialogs;
    fakes::RecordingWorkspace workspace;
    fakes::ManualScheduler scheduler{*clock};
};

} // namespace qm::testing
