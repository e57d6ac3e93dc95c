#pragma once

#include "Quillmark/Model/ModelHarness.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Support/NamesSetApart.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/RecordingCoordinator.hpp"
#include "fakes/RecordingDialogService.hpp"
#include "fakes/RecordingWorkspace.hpp"

#include "Platform/Text/Isolation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::testing {

/// A screen's world in one line: `ScreenHarness h;` gives the model harness (a simulated model on a
/// ManualMainQueue and a ManualClock, nothing loaded) with a recording coordinator, dialog service and workspace
/// and a scheduler on the harness's clock, and `h.context()` to build screens with. After changing the model, run
/// `h.queue.runUntilIdle()` so observation loops re-render.
class ScreenHarness : public ModelHarness {
public:
    ScreenHarness() = default;
    explicit ScreenHarness(Options options) : ModelHarness(std::move(options)) {}
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;
    /// Notifications, alerts and panels reach no window a test looks at: their texts keep every name set apart
    /// (`namesOutsideIsolates`), and a file name proposed for saving holds no direction control.
    ~ScreenHarness() {
        std::vector<ShownText> texts;
        const auto add = [&](const std::string& where, const std::string& text) {
            texts.push_back({where, QString::fromStdString(text)});
        };
        for (const auto& posted : notifications->posted()) {
            add("notification title", posted.summary);
            add("notification body", posted.body);
        }
        for (const auto& alert : alerts.alerts) {
            add("error alert title", alert.messageText);
            add("error alert", alert.informativeText);
        }
        for (const auto& alert : dialogs.alerts) {
            add("alert title", alert.request.messageText);
            add("alert", alert.request.informativeText);
            for (const auto& button : alert.request.buttons)
                add("alert button", button.title);
        }
        for (const auto& panel : dialogs.openPanels)
            add("open panel", panel.request.message);
        for (const auto& panel : dialogs.savePanels) {
            add("save panel", panel.request.message);
            if (text::firstDirectionControl(panel.request.proposedName))
                ADD_FAILURE() << "the save panel proposes the file name \"" << panel.request.proposedName
                              << "\", which holds a direction control";
        }
        for (const std::string& problem : namesOutsideIsolates(texts))
            ADD_FAILURE() << problem;
    }

    ScreenContext context() { return ScreenContext{*model, coordinator, dialogs, workspace, queue, *clock, scheduler}; }

    fakes::RecordingCoordinator coordinator;
    fakes::RecordingDialogService dialogs;
    fakes::RecordingWorkspace workspace;
    fakes::ManualScheduler scheduler{*clock};
};

} // namespace qm::testing
