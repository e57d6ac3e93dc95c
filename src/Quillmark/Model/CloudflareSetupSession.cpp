/*
 * Turns the set-up into a chain of main-thread coroutines that send each blocking Cloudflare call
 * to a worker. A browser sign-in runs the whole chain: runSignIn awaits check, check awaits offer,
 * and offer awaits run when the plan needs no consent. signIn() joins that chain at check and
 * acceptOffer() at run, both with the kept grant_. Failures travel up as exceptions to finishWork,
 * which turns them into phases. The grant leaves the session through makeClaim(), through end(),
 * or when a new sign-in replaces it.
 */
#include "Quillmark/Model/CloudflareSetupSession.hpp"

#include "Appcast/HostKind.hpp"
#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/DomainName.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/CloudflareAccess.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace qm {

namespace {

// The refusals of a download host that can't be served yet.
CloudflareError downloadsNotActive(const std::string& zone, const std::string& appName) {
    return CloudflareError::blocked(text::sentence("{}, where {}'s downloads are, isn't active on Cloudflare yet. "
                                                   "Move its nameservers, then click Try Again.",
                                                   zone, appName));
}

// Names the host, because a missing zone has no name to show. The pending refusal above can name
// the zone itself, for instance example.com for the host files.example.com.
CloudflareError downloadsNotInAccount(const std::string& host, const std::string& appName) {
    return CloudflareError::blocked(text::sentence("{}, where {}'s downloads are, isn't in this Cloudflare account. "
                                                   "Add its domain to Cloudflare, then click Try Again.",
                                                   host, appName));
}

/// A claim's settle action: the blocking work on a worker, awaited by the claim's task.
CloudflareKeyClaim::Settle settleOffTheMainThread(std::function<void(bool keep)> work) {
    // This lambda is a coroutine, and its captures live in the closure, not in the coroutine
    // frame. The closure must therefore outlive the task, which runSettle ensures by keeping the
    // settle action in its own frame.
    return [work = std::move(work)](bool keep) -> Task<void> {
        auto run = [work, keep] { work(keep); };
        co_await background(std::move(run));
    };
}

/// Revokes a grant off the main thread; a failure is the authorizer's to log.
Task<void> revokeGrant(std::shared_ptr<CloudflareAuthorizing> authorizing, CloudflareGrant grant) {
    // The task is spawned with nobody waiting for its outcome, so errors end inside the worker's
    // function.
    auto work = [authorizing = std::move(authorizing), grant = std::move(grant)] {
        try {
            authorizing->revoke(grant, {});
        } catch (...) {
        }
    };
    co_await background(std::move(work));
}

/// The clean-up of end(): the unclaimed key of a finished result goes, then the sign-in.
Task<void> giveUp(std::optional<CloudflareHostingResult> unclaimed, CloudflareSetup setup,
                  std::shared_ptr<CloudflareAuthorizing> authorizing, CloudflareGrant grant) {
    auto work = [unclaimed = std::move(unclaimed), setup = std::move(setup), authorizing = std::move(authorizing),
                 grant = std::move(grant)] {
        // The key goes first because the driver deletes it with the very grant that is revoked
        // next. Each call has its own try block, so a failed deletion still lets the revocation
        // run.
        try {
            if (unclaimed)
                setup.host->deleteUploadKey(unclaimed->settings.keyID, unclaimed->settings.accountID, {});
        } catch (...) {
        }
        try {
            authorizing->revoke(grant, {});
        } catch (...) {
        }
    };
    co_await background(std::move(work));
}

} // namespace

std::shared_ptr<CloudflareSetupSession> CloudflareSetupSession::make(Options options) {
    // The constructor is private, so std::make_shared can't reach it. The session must be owned by
    // a shared_ptr before launch() or end() calls shared_from_this().
    return std::shared_ptr<CloudflareSetupSession>(new CloudflareSetupSession(std::move(options)));
}

CloudflareSetupSession::CloudflareSetupSession(Options options) : options_(std::move(options)) {
    if (options_.fixed)
        domain.set(firstHost(options_.fixed->location).value_or(std::string()));
}

CloudflareSetupSession::~CloudflareSetupSession() = default;

std::string CloudflareSetupSession::hostOf(std::string_view domain) {
    // For example, " Updates.Example.com " becomes "updates.example.com".
    return text::lowercased(text::trimmed(domain));
}

bool CloudflareSetupSession::hasValidDomain() const {
    return isValidDomainName(hostOf(domain.get()));
}

bool CloudflareSetupSession::canEditDomain() const {
    if (options_.fixed)
        return false;
    // These are the phases in which no call depends on the typed text. In noZone the polling goes
    // on, and check() reads the domain again each round, so a corrected domain is picked up
    // without a click.
    switch (phase.get().kind) {
    case Phase::Case::start:
    case Phase::Case::failed:
    case Phase::Case::noZone:
    case Phase::Case::r2Off:
    case Phase::Case::signInExpired:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> CloudflareSetupSession::amazonRefusal() const {
    if (!options_.fixed)
        return std::nullopt;
    // Only the feed's address decides. Any kind other than CloudFront or S3 gives no refusal.
    const HostKind kind = detectHostKind(options_.fixed->location.feedURL, std::nullopt);
    if (kind != HostKind::cloudFront && kind != HostKind::s3)
        return std::nullopt;
    return text::sentence("{} is Amazon's address, not a domain you own, so Cloudflare can't serve it. Every copy of "
                          "{} checks it, so keep uploading there by hand.",
                          hostOf(domain.get()), options_.appName);
}

void CloudflareSetupSession::begin() {
    if (!options_.authorizing || !hasValidDomain() || amazonRefusal())
        return;
    // Goes to the browser even when a grant is kept; runSignIn gives the old one back once the new
    // one has arrived.
    launch([](Self self) { return self->runSignIn(self); });
}

void CloudflareSetupSession::signIn() {
    if (!hasValidDomain())
        return;
    if (!grant_) {
        begin();
        return;
    }
    // The task gets its own copy of the grant, so it can go on with it after end() has moved
    // grant_ out.
    launch([grant = *grant_](Self self) { return self->check(self, grant); });
}

void CloudflareSetupSession::acceptOffer() {
    if (!offered_)
        return;
    // Without a grant the kept plan can't be run, so the whole chain starts again and finds a new
    // plan.
    if (!grant_) {
        begin();
        return;
    }
    launch([grant = *grant_](Self self) { return self->run(self, self->options_.makeSetup(grant)); });
}

std::shared_ptr<CloudflareKeyClaim> CloudflareSetupSession::makeClaim() {
    if (claim_)
        return claim_;
    const Phase current = phase.get();
    if (current.kind != Phase::Case::finished || !grant_)
        return nullptr;
    // Moving the grant out hands over responsibility: a later end() finds no grant and leaves both
    // the key and the sign-in to the claim. It is also why the claim is cached, as a second call
    // could not build one.
    CloudflareGrant grant = std::move(*grant_);
    grant_.reset();
    const CloudflareHostingResult result = current.result();
    // The driver's host may point into the environment (its clock); makeSetup keeps that alive with it.
    auto work = [setup = options_.makeSetup(grant), keepAlive = options_.makeSetup, result,
                 authorizing = options_.authorizing, grant](bool keep) {
        // The deletion needs a grant that still works, so it comes before the revocation. With
        // keep set, only the sign-in is given up.
        if (!keep) {
            try {
                setup.host->deleteUploadKey(result.settings.keyID, result.settings.accountID, {});
            } catch (...) {
            }
        }
        if (authorizing) {
            try {
                authorizing->revoke(grant, {});
            } catch (...) {
            }
        }
    };
    claim_ = std::make_shared<CloudflareKeyClaim>(result.settings.keyID, *options_.queue, settleOffTheMainThread(work),
                                                  options_.log);
    return claim_;
}

void CloudflareSetupSession::end() {
    std::shared_ptr<Work> cancelled = std::move(work_);
    work_.reset();
    // Progress reports already waiting in the queue carry the old number and are dropped when they
    // run.
    ++generation_;
    if (cancelled && cancelled->handle)
        cancelled->handle->cancel();
    if (!grant_ || !options_.authorizing)
        return;
    CloudflareGrant grant = std::move(*grant_);
    grant_.reset();
    CloudflareSetup setup = options_.makeSetup(grant);
    // Holds the session, so the phase can still be read if the owner lets go before the cancelled
    // work has ended.
    auto cleanUp = [self = shared_from_this(), setup = std::move(setup), grant = std::move(grant)] {
        // Read once the work has ended: only then is it known whether it finished.
        const Phase current = self->phase.get();
        std::optional<CloudflareHostingResult> unclaimed;
        if (current.kind == Phase::Case::finished)
            unclaimed = current.result();
        // Outlives the session on purpose: the key nobody took is deleted and the sign-in revoked after it ended.
        std::ignore =
            spawn(*self->options_.queue, giveUp(std::move(unclaimed), setup, self->options_.authorizing, grant));
    };
    // Work that has already ended won't call its waiters again, so the clean-up runs here at once.
    // Otherwise finishWork calls it.
    if (!cancelled || cancelled->done)
        cleanUp();
    else
        cancelled->whenDone.push_back(std::move(cleanUp));
}

void CloudflareSetupSession::revokeLater(CloudflareGrant grant) {
    if (options_.authorizing)
        std::ignore = spawn(*options_.queue, revokeGrant(options_.authorizing, std::move(grant))); // as giveUp
}

void CloudflareSetupSession::launch(std::function<Task<void>(Self)> body) {
    // The older work may still be unwinding when the new one starts. Its completion carries its
    // own Work object, so it marks and notifies that one and not the current one.
    if (work_ && work_->handle)
        work_->handle->cancel();
    auto work = std::make_shared<Work>();
    work_ = work;
    ++generation_;
    Self self = shared_from_this();
    // The completion holds the session: a running task keeps it alive until it ends.
    work->handle = spawn(*options_.queue, body(self), [self, work](TaskOutcome<void> outcome) {
        self->finishWork(work, outcome.error(), work->handle && work->handle->isCancelled());
    });
}

void CloudflareSetupSession::finishWork(const std::shared_ptr<Work>& work, std::exception_ptr error, bool cancelled) {
    // Set before the waiters run, so that end() never queues a clean-up on work that has nobody
    // left to call it.
    work->done = true;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const CloudflareError& e) {
            switch (e.kind()) {
            case CloudflareError::Kind::signInCancelled:
                // A sign-in called off in the browser goes back to the start. If this work itself
                // was cancelled, the phase may already belong to newer work and is left alone.
                if (!cancelled)
                    phase = Phase::start();
                break;
            case CloudflareError::Kind::signInExpired:
                phase = Phase::signInExpired();
                break;
            case CloudflareError::Kind::r2Off:
                phase = Phase::r2Off();
                break;
            // The remaining kinds show the error's own text, which is how the refusals thrown by
            // offer() reach the user.
            default:
                phase = Phase::failed(e.what());
            }
        } catch (const CancellationError&) {
            // Only a newer launch or end() cancels work; what it left stays as it was.
        } catch (const std::exception& e) {
            // Everything the driver does fails with CloudflareError; anything else still must not leave the
            // guide spinning.
            phase = Phase::failed(dynamic_cast<const Error*>(&e) ? e.what() : "Something went wrong");
        }
    }
    // Runs after the phase has been settled above, since the clean-up from end() reads it to learn
    // whether there is a finished key to delete.
    for (auto& waiting : std::exchange(work->whenDone, {}))
        waiting();
}

Task<void> CloudflareSetupSession::runSignIn(Self self) {
    phase = Phase::signingIn();
    auto signInWork = [authorizing = options_.authorizing, opener = options_.openInBrowser,
                       queue = options_.queue](std::stop_token stop) {
        // signIn calls this from the worker, while the opener must run on the main thread, hence
        // the post.
        auto open = [opener, queue](const Url& url) {
            if (opener)
                queue->post([opener, url] { opener(url); });
        };
        CloudflareGrant grant = authorizing->signIn(open, stop);
        // A grant that arrives after the work was given up serves nobody: it is handed back at once.
        if (stop.stop_requested()) {
            try {
                authorizing->revoke(grant, {});
            } catch (...) {
            }
            throw CloudflareError::signInCancelled();
        }
        return grant;
    };
    CloudflareGrant grant = co_await background(std::move(signInWork));
    // The kept grant is replaced only now, so a sign-in that fails or is cancelled leaves the
    // earlier one usable.
    if (grant_)
        revokeLater(std::move(*grant_)); // a sign-in replaced by a new one is given back, not left to run out
    // Stored before the accounts are listed, so that after an account choice or a failure signIn()
    // can go on without the browser.
    grant_ = grant;

    auto listWork = [setup = options_.makeSetup(grant)](std::stop_token stop) {
        return setup.host->listAccounts(stop);
    };
    const std::vector<CloudflareAccount> accounts = co_await background(std::move(listWork));
    // An account chosen earlier survives a new sign-in if it is still listed. Otherwise a single
    // listed account is taken without asking, and two or more end this work with a choice; the
    // guide then sets the account and calls signIn().
    const bool keptIsListed =
        account && std::any_of(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == *account; });
    if (!keptIsListed) {
        if (accounts.empty()) {
            phase = Phase::failed("Cloudflare didn't list an account for this sign-in.");
            co_return;
        }
        if (accounts.size() > 1) {
            phase = Phase::chooseAccount(accounts);
            co_return;
        }
        account = accounts.front().id;
    }
    co_await check(self, grant);
}

Task<void> CloudflareSetupSession::check(Self self, CloudflareGrant grant) {
    if (!account)
        co_return;
    // Fixed for the whole polling loop: a different account takes effect only with the next
    // launch.
    const std::string accountID = *account;
    const CloudflareSetup setup = options_.makeSetup(grant);
    phase = Phase::checking();
    while (true) {
        const std::string host = hostOf(domain.get());
        std::optional<CloudflareAppAddress> address;
        // A text that isn't a valid domain leaves the address empty. The round then asks
        // Cloudflare nothing, keeps the phase and sleeps until the next look.
        if (isValidDomainName(host))
            address = options_.fixed ? options_.fixed : CloudflareAppAddress::forDomain(host, options_.folderName);
        if (address) {
            auto zoneWork = [setup, host, accountID](std::stop_token stop) {
                return setup.zoneState(host, accountID, stop);
            };
            const CloudflareSetup::ZoneState state = co_await background(std::move(zoneWork));
            if (state.kind == CloudflareSetup::ZoneState::Case::active) {
                CloudflareSetup::Zones zones;
                // Seeds the map with the zone just found, so offer() doesn't ask for this host
                // again.
                zones.emplace(host, *state.zone);
                co_await offer(self, setup, *address, std::move(zones), accountID);
                co_return;
            }
            // Neither case ends the work. At the standard interval the zone is asked for again
            // after 15 seconds, so the set-up goes on by itself once it is active.
            if (state.kind == CloudflareSetup::ZoneState::Case::pending)
                phase = Phase::waitingForNameservers(*state.zone);
            else
                phase = Phase::noZone();
        }
        // A cancelled sleep ends the work with CancellationError.
        co_await sleepFor(*options_.clock, options_.pollInterval);
    }
}

Task<void> CloudflareSetupSession::offer(Self self, CloudflareSetup setup, CloudflareAppAddress address,
                                         CloudflareSetup::Zones zones, std::string accountID) {
    // The location can name further hosts, such as one for downloads. Each needs an active zone
    // before planning, and one without it ends the work instead of being polled.
    for (const std::string& host : address.location.hosts()) {
        if (zones.contains(host))
            continue;
        auto zoneWork = [setup, host, accountID](std::stop_token stop) {
            return setup.zoneState(host, accountID, stop);
        };
        const CloudflareSetup::ZoneState state = co_await background(std::move(zoneWork));
        switch (state.kind) {
        case CloudflareSetup::ZoneState::Case::active:
            zones.emplace(host, *state.zone);
            break;
        case CloudflareSetup::ZoneState::Case::pending:
            throw downloadsNotActive(state.zone->name, options_.appName);
        case CloudflareSetup::ZoneState::Case::missing:
            throw downloadsNotInAccount(host, options_.appName);
        }
    }
    phase = Phase::planning();
    auto planWork = [setup, address, accountID](std::stop_token stop) { return setup.plan(address, accountID, stop); };
    const CloudflareSetup::Plan plan = co_await background(std::move(planWork));
    // Kept by value because a make or move ends this work here; acceptOffer() runs the plan later
    // in a new one.
    offered_ = Offered{plan, address, zones, accountID};
    // Using what exists needs no go-ahead, so it runs at once within the same work.
    if (std::holds_alternative<CloudflareSetup::Plan::Use>(plan.value))
        co_await run(self, setup);
    else if (const auto* make = std::get_if<CloudflareSetup::Plan::Make>(&plan.value))
        phase = Phase::offerMake(make->bucket);
    else
        phase = Phase::offerMove(std::get<CloudflareMovePlan>(plan.value));
}

// The unnamed parameter still lives in the coroutine frame and keeps the session alive until the
// run ends.
Task<void> CloudflareSetupSession::run(Self, CloudflareSetup setup) {
    if (!offered_)
        co_return;
    // A copy, since the worker uses it while newer work on the main thread may replace offered_.
    const Offered offered = *offered_;
    const std::vector<Step> planSteps = offered.plan.steps();
    steps = planSteps;
    phase = Phase::working(planSteps.front());
    // Each report reaches the session in a main-thread step of its own, holding it weakly: a report that arrives
    // once the phase moved on, or once this work was stopped or replaced, changes nothing.
    CloudflareSetup::Progress progress = [weak = weak_from_this(), queue = options_.queue,
                                          generation = generation_](Step step) {
        queue->post([weak, step, generation] {
            auto session = weak.lock();
            if (session && session->generation_ == generation && session->phase.get().kind == Phase::Case::working)
                session->phase = Phase::working(step);
        });
    };
    auto runWork = [setup = std::move(setup), offered, appName = options_.appName,
                    progress = std::move(progress)](std::stop_token stop) {
        // Passes the account the plan was found for, not the current one, which may have changed
        // since the offer.
        return setup.run(offered.plan, offered.address, offered.zones, appName, offered.account, progress, stop);
    };
    CloudflareHostingResult result = co_await background(std::move(runWork));
    phase = Phase::finished(std::move(result));
}

std::shared_ptr<CloudflareSetupSession> makeCloudflareSetupSession(const AppEnvironment& env, MainQueue& queue,
                                                                   std::string appName, std::string folderName,
                                                                   std::optional<CloudflareAppAddress> fixed,
                                                                   CloudflareSetupSession::Opener openInBrowser) {
    CloudflareSetupSession::Options options;
    options.folderName = std::move(folderName);
    options.appName = std::move(appName);
    options.fixed = std::move(fixed);
    options.authorizing = makeCloudflareAuthorizer(env);
    // Captures the environment by value, so the driver can still be built after the caller's own
    // is gone. makeClaim copies this function to keep that environment alive for the claim.
    options.makeSetup = [env](const CloudflareGrant& grant) { return makeCloudflareSetup(env, grant); };
    options.openInBrowser = std::move(openInBrowser);
    // Only the pointer is kept, so the queue must outlive the session and the clean-up tasks it
    // spawns.
    options.queue = &queue;
    options.clock = env.clock;
    return CloudflareSetupSession::make(std::move(options));
}

} // namespace qm
