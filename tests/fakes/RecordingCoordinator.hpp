/*
 * Test double for the coordinator interface that screens call: it turns those calls into data a
 * test can inspect afterwards. An operation goes through one private helper that appends an entry
 * to a shared list, and the override then fills in the arguments it was given. Sheets and hosting
 * guide requests are moved into lists of their own, beside the entry that names the call. Nothing
 * is carried out, so a screen under test gets no follow-up calls from here. The lists only grow
 * unless the test clears them.
 */
#pragma once

#include "Quillmark/UI/Presentation/Coordinating.hpp"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::fakes {

/// A coordinator that records every call a screen makes, in order, with its arguments, and keeps presented
/// sheets (unshown) so a test can look into them. It presents, opens and changes nothing.
class RecordingCoordinator final : public Coordinating {
public:
    // One flat record serves the different operations, so `name` tells which fields mean
    // something. An empty optional can mean that the operation has no such argument or that the
    // caller passed none: after startRelease with no base version, `baseVersion` is empty just as
    // it is after addApp.
    struct Call {
        std::string name; ///< the operation, e.g. "perform", "showAppSettings"
        std::optional<Uuid> projectID;
        std::optional<Problem::Action> action;
        std::optional<Problem> problem;
        std::optional<ReleaseJob> job;
        std::optional<Project> project;
        std::optional<Release> release;
        std::optional<AppSettingsTab> tab;
        std::optional<SettingsPane> pane;
        std::optional<std::filesystem::path> path;
        std::optional<std::int64_t> line;
        std::optional<std::string> message; ///< showAlert's body
        std::optional<std::string> title;   ///< showAlert's headline
        std::optional<std::string> baseVersion;
        std::optional<std::string> notes;
        std::optional<Uuid> track;
        // Not owned: the entry doesn't keep the widget alive, so once the window is destroyed the
        // pointer may be compared with nothing and must not be followed.
        QWidget* window = nullptr;
    };

    void presentSheet(std::unique_ptr<QDialog> sheet) override {
        record("presentSheet");
        // Ownership moves here, so the dialog lives on after the screen that made it, until the
        // test removes it or the coordinator is destroyed.
        sheets.push_back(std::move(sheet));
    }
    // Leaves `sheets` as it is: after one presentSheet and one dismissSheet the list still holds
    // that dialog.
    void dismissSheet() override { record("dismissSheet"); }
    void showAlert(const AlertMessage& message, const AlertTitle& title, QWidget* window) override {
        auto& call = record("showAlert");
        call.message = message.text;
        call.title = title.text;
        call.window = window;
    }
    void showAppSettings(const Uuid& projectID, AppSettingsTab tab) override {
        auto& call = record("showAppSettings");
        call.projectID = projectID;
        call.tab = tab;
    }
    std::shared_ptr<CloudflareSetupSession> showHostingGuide(HostingGuideRequest request, QWidget* window) override {
        auto& call = record("showHostingGuide");
        call.window = window;
        // The request is moved out of the argument and isn't part of the entry. The second
        // "showHostingGuide" entry therefore belongs to `hostingGuides[1]`.
        hostingGuides.push_back(std::move(request));
        // Callers get an empty pointer, as there is no session behind the guide.
        return nullptr;
    }
    void perform(Problem::Action action, const std::optional<Problem>& problem, const Uuid& projectID,
                 const std::optional<ReleaseJob>& job) override {
        // The action is noted but not dispatched, so one perform adds one entry and never a second
        // one for the operation it might lead to.
        auto& call = record("perform");
        call.projectID = projectID;
        call.action = action;
        call.problem = problem;
        call.job = job;
    }
    void startRelease(const Uuid& projectID, const std::optional<std::string>& baseVersion,
                      const std::optional<std::string>& notes, const std::optional<Uuid>& track) override {
        auto& call = record("startRelease");
        call.projectID = projectID;
        call.baseVersion = baseVersion;
        call.notes = notes;
        call.track = track;
    }
    void showHistory(const Uuid& projectID) override {
        auto& call = record("showHistory");
        call.projectID = projectID;
    }
    void cancelStagedRelease(const Release& release) override {
        auto& call = record("cancelStagedRelease");
        call.release = release;
    }
    void exportHistory() override { record("exportHistory"); }
    void importHistory() override { record("importHistory"); }
    void addApp() override { record("addApp"); }
    void openProject(const std::filesystem::path& container) override {
        auto& call = record("openProject");
        call.path = container;
    }
    void setUp(const Project& project) override {
        auto& call = record("setUp");
        // The whole project is copied and `projectID` stays empty; a test that looks for the id
        // has to read it from `project`.
        call.project = project;
    }
    void rename(const Uuid& projectID) override {
        auto& call = record("rename");
        call.projectID = projectID;
    }
    void locateProject(const Project& project) override {
        auto& call = record("locateProject");
        call.project = project;
    }
    void restoreKeyBackup(const Project& project, const std::optional<ReleaseJob>& job, QWidget* window) override {
        auto& call = record("restoreKeyBackup");
        call.job = job;
        call.project = project;
        call.window = window;
    }
    void showNotaryKeySheet() override { record("showNotaryKeySheet"); }
    void exportDiagnostics() override { record("exportDiagnostics"); }
    void sendFeedback() override { record("sendFeedback"); }
    void importFeedFile(const Project& project) override {
        auto& call = record("importFeedFile");
        call.project = project;
    }
    void rereadFeed(const Project& project) override {
        auto& call = record("rereadFeed");
        call.project = project;
    }
    void fixSandboxSettings(const Uuid& projectID, const std::optional<ReleaseJob>& job) override {
        auto& call = record("fixSandboxSettings");
        call.projectID = projectID;
        call.job = job;
    }
    // The plan is left unnamed and isn't kept, so a test can check that changes were applied for a
    // project and job, but not which ones.
    void applyChanges(const SetupPlan&, const Uuid& projectID, const std::optional<ReleaseJob>& job) override {
        auto& call = record("applyChanges");
        call.projectID = projectID;
        call.job = job;
    }
    void addUpdaterFile(const Uuid& projectID) override {
        auto& call = record("addUpdaterFile");
        call.projectID = projectID;
    }
    void showSettings(const std::optional<SettingsPane>& pane) override {
        auto& call = record("showSettings");
        call.pane = pane;
    }
    // A plain query that adds no entry, so reading it doesn't disturb the order a test expects
    // from names().
    UpdatePreferences* updatePreferences() const override { return updates; }
    void openInXcode(const std::filesystem::path& file, std::optional<std::int64_t> line) override {
        auto& call = record("openInXcode");
        call.path = file;
        call.line = line;
    }
    void revealInFinder(const std::optional<Problem>& problem, const std::optional<ReleaseJob>& job) override {
        auto& call = record("revealInFinder");
        call.problem = problem;
        call.job = job;
    }
    void openXcode() override { record("openXcode"); }

    /// The names of the calls so far, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& call : calls)
            all.push_back(call.name);
        return all;
    }

    std::vector<Call> calls;
    /// What updatePreferences() answers: none, as in runs without an updater, unless a test sets it.
    UpdatePreferences* updates = nullptr;
    std::vector<std::unique_ptr<QDialog>> sheets;
    /// The hosting guides asked for, in order (a test can hand a result to their onUse).
    std::vector<HostingGuideRequest> hostingGuides;

private:
    // Appends the entry before its arguments are known and hands it back to be filled in. The
    // reference points into `calls`, so it must be used before the next record(), which may
    // reallocate the vector and leave it dangling.
    Call& record(std::string name) {
        calls.push_back(Call{});
        calls.back().name = std::move(name);
        return calls.back();
    }
};

} // namespace qm::fakes
