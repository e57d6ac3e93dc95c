#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/Model/AppBundleInfo.hpp"
#include "Quillmark/Model/DiagnosticsSummary.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"
#include "Quillmark/UI/Coordinator/FeedbackFolder.hpp"

namespace qm {

namespace {

using coordination::alive;

/// Writes the feedback's diagnostics zip into a private folder of its own; none (after showing why) when it
/// couldn't be written.
std::optional<std::filesystem::path> writeFeedbackDiagnostics(AppModel& model, Timestamp now) {
    try {
        const auto zip = makeFeedbackFolder(model.env.cachesFolder) / coordination::diagnosticsFileName(now);
        model.exportDiagnostics(zip);
        return zip;
    } catch (const std::exception& error) {
        model.presentError(error);
        return std::nullopt;
    }
}

/// The mail app takes the mail with its attachment; without one, the mailto address (which carries no
/// attachment, so the zip is shown in the file manager first); without that either, the address to copy.
void startFeedbackMail(Coordinator& coordinator, const std::optional<std::filesystem::path>& diagnostics) {
    const ScreenContext context = coordinator.context();
    const std::string& address = coordinator.supportAddress();
    const AppBundleInfo app = AppBundleInfo::current();
    const std::string version = coordination::versionText(app.shortVersion, app.bundleVersion);
    MailDraft draft;
    draft.recipient = address;
    draft.subject = coordination::feedbackSubject(version);
    draft.body = coordination::feedbackBody(version, operatingSystemVersion());
    if (diagnostics)
        draft.attachments.push_back(*diagnostics);
    if (context.workspace.composeMail(draft))
        return;

    if (diagnostics)
        context.workspace.reveal(*diagnostics);
    if (const auto mailto = coordination::feedbackMailto(address, draft.subject, draft.body);
        mailto && context.workspace.openLink(*mailto))
        return;
    context.dialogs.alert(coordination::noMailAppAlert(address, diagnostics.has_value()), nullptr,
                          [weak = coordinator.weakSelf(), address](AlertAnswer answer) {
                              if (auto* self = alive(weak); self && answer.button == 0u)
                                  self->context().workspace.copyToClipboard(address);
                          });
}

} // namespace

void Coordinator::exportDiagnostics() {
    dialogs_->alert(coordination::exportDiagnosticsQuestion(), nullptr, [weak = weakSelf()](AlertAnswer answer) {
        auto* self = alive(weak);
        if (!self || answer.button != 0u)
            return;
        SavePanelRequest request;
        request.message = "Choose where to save the diagnostics.";
        request.kind = "diagnostics";
        request.proposedName = coordination::diagnosticsFileName(time::toTimestamp(self->clock_->now()));
        request.extension = "zip";
        self->dialogs_->savePanel(request, nullptr, [weak](std::optional<std::filesystem::path> chosen) {
            auto* self = alive(weak);
            if (!self || !chosen)
                return;
            try {
                self->model_->exportDiagnostics(*chosen);
            } catch (const std::exception& error) {
                self->model_->presentError(error);
                return;
            }
            // Says where the zip went and offers to show it: a file manager that doesn't answer would otherwise
            // leave the user with no word of where it is.
            self->dialogs_->alert(coordination::diagnosticsSavedAlert(*chosen), nullptr,
                                  [weak, zip = *chosen](AlertAnswer answer) {
                                      if (auto* self = alive(weak); self && answer.button == 0u)
                                          self->workspace_->reveal(zip);
                                  });
        });
    });
}

void Coordinator::sendFeedback() {
    dialogs_->alert(coordination::feedbackQuestion(supportAddress_), nullptr, [weak = weakSelf()](AlertAnswer answer) {
        auto* self = alive(weak);
        if (!self || answer.button != 0u)
            return;
        std::optional<std::filesystem::path> diagnostics;
        if (answer.checked) {
            diagnostics = writeFeedbackDiagnostics(*self->model_, time::toTimestamp(self->clock_->now()));
            if (!diagnostics)
                return;
        }
        startFeedbackMail(*self, diagnostics);
    });
}

} // namespace qm
