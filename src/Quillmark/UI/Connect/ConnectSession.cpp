// Reading the project and planning the setup for the typed folder.
#include "Quillmark/UI/Connect/ConnectSession.hpp"

#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <algorithm>

namespace qm {
namespace fs = std::filesystem;

namespace {

// Cuts trailing slashes so that stem() in displayName() finds a name: "/work/Notes.xcodeproj/" has
// an empty last component, "/work/Notes.xcodeproj" gives "Notes". The size check leaves a lone "/"
// as it is.
fs::path withoutTrailingSlash(fs::path url) {
    std::string text = url.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/// The folder of a feed address as it is declared, when it parses.
std::optional<Url> feedFolder(const std::optional<std::string>& feed) {
    if (!feed)
        return std::nullopt;
    const auto url = Url::parse(*feed);
    if (!url)
        return std::nullopt;
    return UploadLocation::withTrailingSlash(url->deletingLastPathComponent());
}

// The session parameter is never read. It lives in the coroutine's frame, so the session can't be
// destroyed before the awaited operation ends.
Task<void> keeping(std::shared_ptr<ConnectSession> session, Task<void> operation) {
    (void)session;
    co_await std::move(operation);
}

} // namespace

std::shared_ptr<ConnectSession> ConnectSession::make(fs::path url, Uuid projectID, AppModel& model) {
    // The constructor is private, which rules out std::make_shared here. The shared_ptr has to own
    // the object before start() or replan() ask for shared_from_this() or weak_from_this().
    return std::shared_ptr<ConnectSession>(new ConnectSession(std::move(url), projectID, model));
}

ConnectSession::ConnectSession(fs::path url, Uuid projectID, AppModel& model)
    : url(withoutTrailingSlash(std::move(url))), projectID(projectID), model(model) {
    // Plans without a public key, as none is settled before the user applies. apply() doesn't use
    // this plan: it makes its own with the key it found or created.
    planner = [](const ProjectInspection& read, const UploadLocation& location) {
        return SetupPlanner::plan(read, location, std::nullopt);
    };
}

TaskHandle ConnectSession::start(Task<void> operation) {
    return model.startTask(keeping(shared_from_this(), std::move(operation)));
}

ProjectInspector ConnectSession::inspector() const {
    ProjectInspector reader = model.inspector(projectID, model.defaultDeveloperDir());
    return reader;
}

std::string ConnectSession::displayName() const {
    const auto name = inspection.read([](const std::optional<ProjectInspection>& read) -> std::optional<std::string> {
        if (read && read->app)
            return read->app->productName;
        return std::nullopt;
    });
    return name ? *name : url.stem().string();
}

std::optional<UploadLocation> ConnectSession::uploadLocation() const {
    const auto parsed = UploadLocation::parse(uploadFolderText(), model.env.simulateApple);
    if (const auto* location = std::get_if<UploadLocation>(&parsed))
        return *location;
    return std::nullopt;
}

void ConnectSession::setUploadFolderText(std::string text) {
    uploadFolderText_ = std::move(text);
    replan();
}

void ConnectSession::setR2Hosting(std::optional<R2HostingResult> result) {
    // The old claim is only remembered inside mutate and discarded after it, once the new result
    // is in place. A new result that carries the same claim keeps it.
    std::shared_ptr<CloudflareKeyClaim> previous;
    r2Hosting_.mutate([&](std::optional<R2HostingResult>& held) {
        if (held)
            previous = held->claim;
        held = std::move(result);
    });
    const auto current = r2Hosting_.read([](const auto& held) { return held ? held->claim : nullptr; });
    if (previous && previous != current)
        previous->discard();
}

std::string ConnectSession::placeholderFolder() const {
    return std::string("https://") + placeholderHost + "/" +
           text::lowercased(ReleaseNaming::archiveName(displayName())) + "/";
}

bool ConnectSession::beginReplan() {
    if (!inspection.get())
        return false;
    const std::string typed = uploadFolderText();
    const auto parsed = UploadLocation::parse(typed, model.env.simulateApple);
    const auto* problem = std::get_if<UploadLocation::Problem>(&parsed);
    // An empty field is no error to show while typing. With it locationProblem stays none, and
    // apply() falls back to enterFolderText.
    if (problem)
        locationProblem = typed.empty() ? std::nullopt : std::optional<std::string>(description(*problem));
    else
        locationProblem = std::nullopt;
    // The new number makes any plan still under way outdated. If request 3 is being planned and
    // the user types, this becomes 4, and takePlan() ignores the answer numbered 3.
    ++planRequests_;
    plan = std::nullopt;
    return true;
}

std::optional<ConnectSession::PlanRequest> ConnectSession::planRequest() const {
    auto read = inspection.get();
    if (!read)
        return std::nullopt;
    auto location = uploadLocation();
    // Empty or unusable text falls back to the placeholder folder, so a missing inspection is the
    // only reason to return none. planned() relies on this when it dereferences the result.
    if (!location)
        location = UploadLocation::forFolder(*Url::parse(placeholderFolder()));
    return PlanRequest{planRequests_, planner, std::move(*read), std::move(*location)};
}

void ConnectSession::takePlan(std::uint64_t number, std::optional<SetupPlan> made) {
    if (number != planRequests_)
        return;
    // Marks the request as answered even when made is none. Otherwise planUntilCurrent() would ask
    // for the same failing plan again and again.
    plannedRequest_ = number;
    plan = std::move(made);
}

Task<std::optional<SetupPlan>> ConnectSession::makePlan(PlanRequest request) {
    // The planner reads the project's files, which may be large or slow to reach.
    auto make = [request = std::move(request)]() -> std::optional<SetupPlan> {
        try {
            return request.planner(request.inspection, request.location);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    co_return co_await background(std::move(make));
}

Task<void> ConnectSession::planUntilCurrent(std::weak_ptr<ConnectSession> weak) {
    for (;;) {
        std::optional<PlanRequest> request;
        // The strong reference ends with this if statement, before the co_await below, so a slow
        // plan doesn't keep a closed session alive.
        if (const auto session = weak.lock()) {
            // Equal numbers mean the latest request is answered, so request stays empty and the
            // loop ends. Nothing suspends between this check and clearing planning_, so a replan()
            // on the main thread either finds the loop running or starts a new one.
            if (session->plannedRequest_ != session->planRequests_)
                request = session->planRequest();
            if (!request) {
                session->planning_ = false;
                co_return;
            }
        } else {
            co_return;
        }
        // Copied out first, because the request is moved into makePlan() on the next line.
        const std::uint64_t number = request->number;
        auto made = co_await makePlan(std::move(*request));
        if (const auto session = weak.lock())
            session->takePlan(number, std::move(made));
    }
}

void ConnectSession::replan() {
    if (!beginReplan())
        return;
    // The running loop plans for this request when its plan ends. A loop ends by clearing planning_, or cancelled.
    if (planning_ && planningTask_ && !planningTask_->isDone())
        return;
    planning_ = true;
    planningTask_ = model.startTask(planUntilCurrent(weak_from_this()));
}

Task<void> ConnectSession::planned() {
    if (!beginReplan())
        co_return;
    // Safe to dereference: beginReplan() has just found an inspection, and nothing suspends in
    // between.
    auto request = *planRequest();
    const std::uint64_t number = request.number;
    auto made = co_await makePlan(std::move(request));
    takePlan(number, std::move(made));
}

Task<void> ConnectSession::needsSetupBecause(std::string reason) {
    log.notice(displayName() + " can't be connected as it stands: " + reason);
    applyError = std::move(reason);
    // The phase changes only after this wait, so the setup page doesn't appear while its first
    // plan is still being made.
    co_await planned();
    phase = Phase::needsSetup();
}

Task<void> ConnectSession::read(std::optional<std::string> scheme) {
    phase = Phase::reading();
    const ProjectInspector reader = inspector();
    ProjectInspection result;
    try {
        // Captures copies, since the lambda runs off the main thread and must not touch the
        // session's members there.
        auto inspect = [reader, container = url, scheme](std::stop_token stop) {
            return reader.inspect(container, scheme, "Release", stop);
        };
        result = co_await background(std::move(inspect));
    } catch (const CancellationError&) {
        // Cancellation passes through and leaves the phase at reading; only real errors end in
        // failed.
        throw;
    } catch (const std::exception& error) {
        log.notice("couldn't read " + url.string() + ": " + userFacingMessage(error));
        phase = Phase::failed(userFacingMessage(error));
        co_return;
    }
    inspection = result;

    // The order of these checks decides what the user sees. The app must be known before it can be
    // looked up among the connected ones, and an app that is already connected is shown as such
    // even if its project is unsupported.
    if (result.needsAppChoice()) {
        std::vector<std::string> schemes;
        for (const auto& candidate : result.candidates)
            schemes.push_back(candidate.scheme);
        phase = Phase::chooseScheme(std::move(schemes));
        co_return;
    }
    if (result.app)
        if (const auto other = model.otherConnection(result.app->bundleIdentifier, projectID)) {
            co_await showAlreadyConnectedTo(*other);
            co_return;
        }
    if (result.readiness.kind == Readiness::Case::unsupported) {
        phase = Phase::unsupported(result.readiness.reason);
        co_return;
    }
    // Missing sandbox settings alone don't hold back a project whose Sparkle setup is complete: it
    // is connected directly, without the setup page.
    const bool complete =
        result.sparkle.isComplete() && (result.readiness.isReady() || result.onlyNeedsSandboxSettings());
    if (complete) {
        co_await importAndConnect(result);
        co_return;
    }
    // Assigned directly, not through setUploadFolderText(), which would start a second planning
    // besides planned() below. Without a usable feed address, text typed earlier stays.
    if (const auto folder = feedFolder(result.sparkle.feedURL))
        uploadFolderText_ = folder->text();
    co_await planned();
    phase = Phase::needsSetup();
}

Task<void> ConnectSession::showAlreadyConnected(Project existing) {
    co_await showAlreadyConnectedTo(existing.id);
}

Task<void> ConnectSession::showAlreadyConnectedTo(Uuid existing) {
    phase = Phase::reading();
    const ProjectInspector reader = inspector();
    std::vector<AppTargetInfo> targets;
    try {
        auto list = [reader, container = url](std::stop_token stop) { return reader.appTargets(container, stop); };
        targets = co_await background(std::move(list));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // A failed listing isn't fatal: targets stays empty, and the flow still ends in
        // alreadyConnected, with no other apps to offer.
        log.notice("couldn't list the apps of " + url.string() + ": " + userFacingMessage(error));
    }
    // Holds the identifiers of all projects in the model, not just this one. With targets A and B
    // and A connected anywhere, only B is offered.
    std::set<std::string> connected;
    for (const auto& each : model.projects.get())
        connected.insert(each.bundleIdentifier);
    std::vector<OtherApp> others;
    for (const auto& target : targets)
        if (!connected.contains(target.bundleIdentifier))
            others.push_back({target.scheme, target.productName, target.bundleIdentifier});
    phase = Phase::alreadyConnected(existing, std::move(others));
}

// The claim may be null, as when an operation starts without R2 hosting; then neither hold() nor
// release() is called.
ClaimHold::ClaimHold(std::shared_ptr<CloudflareKeyClaim> claim) : claim_(std::move(claim)) {
    if (claim_)
        claim_->hold();
}

// Runs on each way out of the operation, co_return or exception, so every hold() is matched by one
// release().
ClaimHold::~ClaimHold() {
    if (claim_)
        claim_->release();
}

} // namespace qm
