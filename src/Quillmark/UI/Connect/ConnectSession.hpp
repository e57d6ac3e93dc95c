#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Observation/Observable.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/ProjectInspection.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "Quillmark/Model/R2HostingResult.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

class AppModel;

/// Everything that happens while one Xcode project is connected: reading it, choosing the app, noticing an app
/// that is already connected, the upload folder the user types and the setup plan that follows from it, and the
/// three ways the flow ends (a ready project connected with its live feed imported, the setup written with a
/// backup, or the project connected for setup by hand). The connect sheet renders its observable fields and calls
/// its operations. It stores nothing itself: it writes through the app model, the store and the project writer.
///
/// Main thread only. Always made with make(): its operations run in tasks that keep it alive (start()), so work
/// the user started goes on when the sheet closes.
class ConnectSession final : public std::enable_shared_from_this<ConnectSession> {
public:
    /// One app target of the project that isn't connected yet.
    struct OtherApp {
        std::string scheme;
        std::string name;
        std::string bundleIdentifier;
        bool operator==(const OtherApp&) const = default;
    };

    /// Where the flow stands. Only the fields of the kind are set.
    struct Phase {
        enum class Kind {
            chooseScheme,
            failed,
            unsupported,
            alreadyConnected,
            done,
            reading,
            needsSetup,
            importing,
            applying
        };

        Kind kind = Kind::reading;
        std::vector<std::string> schemes; ///< chooseScheme: the candidates' schemes, in candidate order
        std::string message;              ///< failed: the error's text; unsupported: the reason
        std::optional<Uuid> project;      ///< alreadyConnected, done: the connected project
        std::vector<OtherApp> otherApps;  ///< alreadyConnected: the project's apps not connected yet

        static Phase reading() { return {}; }
        static Phase chooseScheme(std::vector<std::string> schemes) {
            return {Kind::chooseScheme, std::move(schemes), {}, {}, {}};
        }
        static Phase failed(std::string message) { return {Kind::failed, {}, std::move(message), {}, {}}; }
        static Phase unsupported(std::string reason) { return {Kind::unsupported, {}, std::move(reason), {}, {}}; }
        static Phase alreadyConnected(Uuid project, std::vector<OtherApp> others) {
            return {Kind::alreadyConnected, {}, {}, project, std::move(others)};
        }
        static Phase done(Uuid project) { return {Kind::done, {}, {}, project, {}}; }
        static Phase needsSetup() { return {Kind::needsSetup, {}, {}, {}, {}}; }
        static Phase importing() { return {Kind::importing, {}, {}, {}, {}}; }
        static Phase applying() { return {Kind::applying, {}, {}, {}, {}}; }

        bool operator==(const Phase&) const = default;
    };

    /// The host of the folder plans are made for before a usable one is typed; it shows only in previewed changes.
    static constexpr const char* placeholderHost = "updates.example.com";
    static constexpr const char* enterFolderText = "Enter the web address of the folder you upload to.";

    static std::shared_ptr<ConnectSession> make(std::filesystem::path url, Uuid projectID, AppModel& model);
    ConnectSession(const ConnectSession&) = delete;
    ConnectSession& operator=(const ConnectSession&) = delete;

    const Uuid id = Uuid::random();
    const std::filesystem::path url; ///< the .xcodeproj or .xcworkspace being connected
    const Uuid projectID;            ///< the id the connected project gets; also names its backups' folder
    AppModel& model;
    const DiagnosticLog log{"connect"};

    Observable<Phase> phase;
    Observable<std::optional<ProjectInspection>> inspection; ///< the last successful reading
    /// For the typed folder, or the placeholder one. Made off the main thread: none while the plan for the folder and
    /// the inspection as they stand now is being made, so nothing shows or applies one made for older ones.
    Observable<std::optional<SetupPlan>> plan;
    Observable<std::optional<std::string>> locationProblem; ///< what is wrong with the typed folder
    /// Why the last apply or connection by hand failed, or why the project can't be connected as it stands.
    Observable<std::optional<std::string>> applyError;

    /// The folder as the user typed it.
    std::string uploadFolderText() const { return uploadFolderText_.get(); }
    /// Stores the text (observers hear only of a new one) and plans again, even for the same text.
    void setUploadFolderText(std::string text);
    /// The R2 hosting set up from the connect sheet.
    std::optional<R2HostingResult> r2Hosting() const { return r2Hosting_.get(); }
    /// Stores the result (always notifies), then discards the claim of a result it replaces.
    void setR2Hosting(std::optional<R2HostingResult> result);

    /// The app's name once the project is read, else the container's name.
    std::string displayName() const;
    /// The typed folder, when it is usable.
    std::optional<UploadLocation> uploadLocation() const;

    // Reading.

    /// Reads the project (with that scheme, or the only app) and decides the next phase.
    Task<void> read(std::optional<std::string> scheme);
    /// Lists the project's other apps and ends in alreadyConnected.
    Task<void> showAlreadyConnected(Project existing);
    /// The same for the project that holds the app (connected, or being stored by another connection).
    Task<void> showAlreadyConnectedTo(Uuid existing);
    /// Recomputes locationProblem from the typed folder at once, and the plan off the main thread. A plan already
    /// being made goes on; when it ends, one more is made for whatever was typed last.
    void replan();
    /// replan() in the caller's task, which goes on once the plan for the inputs as they stand is made.
    Task<void> planned();

    /// What makes the plan for review (the setup planner without a key). Called off the main thread.
    using Planner = std::function<SetupPlan(const ProjectInspection&, const UploadLocation&)>;
    Planner planner;

    // Connecting a ready project.

    /// Binds the update key, imports the live feed, stores the project and ends in done.
    Task<void> importAndConnect(ProjectInspection inspection);
    /// The project record every way of connecting stores.
    Project makeProject(const ProjectInspection& inspection, const AppTargetInfo& app,
                        const UploadLocation& location) const;

    // Applying the setup, and connecting by hand.

    /// The Set Up action: true when the project was set up and connected.
    Task<bool> apply();
    /// Connects without writing the project, for setup by hand: the project's id, or none.
    Task<std::optional<Uuid>> connectByHand();
    /// Every key under which the project would write a feed.
    std::set<std::string> feedDestinationKeys(const ProjectInspection& inspection, const AppTargetInfo& app,
                                              const UploadLocation& location) const;
    /// The new R2 settings, else the upload settings of the project stored under this id.
    void carryUploadSettings(Project& project, const std::optional<R2UploadSettings>& r2) const;
    /// Stores the hosting's secret when the project uses its key. Throws ReleaseLock. An operation passes the
    /// hosting result it started with, so a result replaced meanwhile can't part the settings from their secret.
    void saveHostingSecret(const Project& project, const std::optional<R2HostingResult>& hosting);
    /// Keeps the hosting's key only when the project uses it, and forgets the previous project's unused secrets.
    void settleHosting(const Project& project, const std::optional<Project>& previous,
                       const std::optional<R2HostingResult>& hosting);

    /// Saves the connected project with the hosting's secret and adds it to the model; on a failed save the secret
    /// is forgotten again and the failure thrown. Looks again right before the store: when another project holds
    /// the app by now, nothing is stored, the flow ends showing that project and the answer is false. The caller
    /// holds the app (AppModel::holdConnection) while it works.
    Task<bool> storeConnected(Project project, std::optional<R2HostingResult> hosting);

    /// Starts an operation in a task of the model that keeps this session alive until the operation ends.
    TaskHandle start(Task<void> operation);

private:
    ConnectSession(std::filesystem::path url, Uuid projectID, AppModel& model);

    /// The inspector of this session: the user's chosen Xcode and derived data named after the project id.
    ProjectInspector inspector() const;
    std::string placeholderFolder() const;
    /// Stops in needsSetup with the reason the project can't be connected as it stands.
    Task<void> needsSetupBecause(std::string reason);
    /// What a plan is made from: the inputs as they stand, numbered so that an answer for older ones is dropped.
    struct PlanRequest {
        std::uint64_t number = 0;
        Planner planner;
        ProjectInspection inspection;
        UploadLocation location;
    };
    /// Sets locationProblem, numbers a new request and drops the plan it replaces; false without an inspection.
    bool beginReplan();
    /// The latest request; none without an inspection.
    std::optional<PlanRequest> planRequest() const;
    /// Stores a plan made for the latest request; an answer for an older one is dropped.
    void takePlan(std::uint64_t number, std::optional<SetupPlan> made);
    /// The plan off the main thread; none when the planner can't make one.
    static Task<std::optional<SetupPlan>> makePlan(PlanRequest request);
    /// Makes plans until one is for the latest request. Holds the session only between plans: the answer for a
    /// session that is gone (its sheet closed, nothing of it running) is dropped.
    static Task<void> planUntilCurrent(std::weak_ptr<ConnectSession> session);
    /// What an earlier apply of this session wrote before it failed: the next one reads the project again and
    /// still owes what that write needs.
    struct EarlierWrite {
        bool newKey = false;
        bool updaterFile = false;
    };

    Observable<std::string> uploadFolderText_;
    Observable<std::optional<R2HostingResult>> r2Hosting_;
    /// The update key this session made ("account", public key): a later apply that finds it still counts it new.
    std::optional<std::pair<std::string, std::string>> createdKey_;
    std::optional<EarlierWrite> earlierWrite_;
    bool connecting_ = false;          ///< an apply or a connection by hand runs
    std::uint64_t planRequests_ = 0;   ///< the number of the latest plan request
    std::uint64_t plannedRequest_ = 0; ///< the number of the request `plan` was made for
    bool planning_ = false;            ///< planUntilCurrent runs
    std::optional<TaskHandle> planningTask_;
};

/// The hold a running operation keeps on a hosting result's key claim, given back when the operation ends.
class ClaimHold final {
public:
    explicit ClaimHold(std::shared_ptr<CloudflareKeyClaim> claim);
    ~ClaimHold();
    ClaimHold(const ClaimHold&) = delete;
    ClaimHold& operator=(const ClaimHold&) = delete;

private:
    std::shared_ptr<CloudflareKeyClaim> claim_;
};

} // namespace qm
