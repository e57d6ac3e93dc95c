#pragma once

#include "Cloudflare/CloudflareAccount.hpp"
#include "Cloudflare/CloudflareAppAddress.hpp"
#include "Cloudflare/CloudflareAuthorizing.hpp"
#include "Cloudflare/CloudflareGrant.hpp"
#include "Cloudflare/CloudflareHostingResult.hpp"
#include "Cloudflare/CloudflareMovePlan.hpp"
#include "Cloudflare/CloudflareSetup.hpp"
#include "Cloudflare/CloudflareZone.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Observation/Observable.hpp"
#include "Quillmark/Model/AppEnvironment.hpp"
#include "Quillmark/Model/CloudflareKeyClaim.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

/// The automatic R2 hosting set-up behind the hosting guide: signs the user in to Cloudflare in the browser,
/// settles the account, waits until the domain of the app's address is in that account and active, asks the
/// set-up driver for a plan, offers a make or a move, runs the plan step by step and ends with a result whose key
/// the owner takes through a claim. It never touches the user's project or the keychain.
///
/// Main thread only. At most one piece of work runs, in a main-thread task; starting the next cancels it. Work
/// tasks hold the session until they end, so it is made shared (make()). Owners call end() when they let it go;
/// a session that simply goes away cancels nothing, deletes no key and revokes no grant.
class CloudflareSetupSession final : public std::enable_shared_from_this<CloudflareSetupSession> {
public:
    using Step = CloudflareSetupStep;
    /// Builds a set-up driver that acts with a grant.
    using MakeSetup = std::function<CloudflareSetup(const CloudflareGrant&)>;
    /// Opens a web address in the user's browser; called on the main thread.
    using Opener = std::function<void(const Url&)>;

    /// Where the set-up stands. Two phases are equal when they are the same case with equal payloads.
    struct Phase {
        enum class Case {
            chooseAccount,         ///< several accounts: the user picks one (accounts)
            waitingForNameservers, ///< the domain's zone isn't active yet; checked again (zone)
            offerMake,             ///< a new bucket will be made once the user agrees (bucket)
            offerMove,             ///< the app's files will be moved once the user agrees (movePlan)
            working,               ///< the plan runs (step)
            finished,              ///< done (result)
            failed,                ///< the work stopped (message)
            start,
            signingIn,
            checking,
            planning,
            noZone, ///< the domain isn't in the account; checked again
            r2Off,
            signInExpired,
        };

        Case kind = Case::start;

        static Phase start() { return {Case::start, {}}; }
        static Phase signingIn() { return {Case::signingIn, {}}; }
        static Phase checking() { return {Case::checking, {}}; }
        static Phase planning() { return {Case::planning, {}}; }
        static Phase noZone() { return {Case::noZone, {}}; }
        static Phase r2Off() { return {Case::r2Off, {}}; }
        static Phase signInExpired() { return {Case::signInExpired, {}}; }
        static Phase chooseAccount(std::vector<CloudflareAccount> accounts) {
            return {Case::chooseAccount, std::move(accounts)};
        }
        static Phase waitingForNameservers(CloudflareZone zone) {
            return {Case::waitingForNameservers, std::move(zone)};
        }
        static Phase offerMake(std::string bucket) { return {Case::offerMake, std::move(bucket)}; }
        static Phase offerMove(CloudflareMovePlan plan) { return {Case::offerMove, std::move(plan)}; }
        static Phase working(Step step) { return {Case::working, step}; }
        static Phase finished(CloudflareHostingResult result) { return {Case::finished, std::move(result)}; }
        static Phase failed(std::string message) { return {Case::failed, std::move(message)}; }

        // The payload of the case that carries it; calling one for another case throws std::bad_variant_access.
        const std::vector<CloudflareAccount>& accounts() const {
            return std::get<std::vector<CloudflareAccount>>(payload);
        }
        const CloudflareZone& zone() const { return std::get<CloudflareZone>(payload); }
        const std::string& bucket() const { return std::get<std::string>(payload); }
        const CloudflareMovePlan& movePlan() const { return std::get<CloudflareMovePlan>(payload); }
        Step step() const { return std::get<Step>(payload); }
        const CloudflareHostingResult& result() const { return std::get<CloudflareHostingResult>(payload); }
        const std::string& message() const { return std::get<std::string>(payload); }

        std::variant<std::monostate, std::vector<CloudflareAccount>, CloudflareZone, std::string, CloudflareMovePlan,
                     Step, CloudflareHostingResult>
            payload;

        bool operator==(const Phase&) const = default;
    };

    /// The wait between two checks of a domain that isn't ready, at every creator.
    static constexpr auto standardPollInterval = std::chrono::seconds(15);

    struct Options {
        std::string appName;    ///< used in messages
        std::string folderName; ///< the app's folder on a new address
        /// The app's address when it must stay as it is (copies of the app already check it); none when the user
        /// types a domain.
        std::optional<CloudflareAppAddress> fixed;
        /// The browser sign-in; with none the automatic path can't start.
        std::shared_ptr<CloudflareAuthorizing> authorizing;
        MakeSetup makeSetup;
        Clock::Duration pollInterval = standardPollInterval;
        Opener openInBrowser;
        MainQueue* queue = nullptr;
        /// The polling sleeps on this clock; it must outlive the session's tasks.
        std::shared_ptr<Clock> clock;
        DiagnosticLog log = DiagnosticLog("cloudflare");
    };

    static std::shared_ptr<CloudflareSetupSession> make(Options options);
    ~CloudflareSetupSession();
    CloudflareSetupSession(const CloudflareSetupSession&) = delete;
    CloudflareSetupSession& operator=(const CloudflareSetupSession&) = delete;

    // Observed state.
    Observable<Phase> phase{Phase::start()};
    /// The host of the update address as typed (or the fixed address's first host); never rewritten here.
    Observable<std::string> domain;
    /// The steps of the plan being run, in order; empty until the first run.
    Observable<std::vector<Step>> steps;

    /// The chosen Cloudflare account's ID. The guide sets it from the account choice before signIn().
    std::optional<std::string> account;

    const std::string& appName() const { return options_.appName; }
    const std::string& folderName() const { return options_.folderName; }
    const std::optional<CloudflareAppAddress>& fixed() const { return options_.fixed; }
    const std::shared_ptr<CloudflareAuthorizing>& authorizing() const { return options_.authorizing; }
    Clock::Duration pollInterval() const { return options_.pollInterval; }
    /// Whether a sign-in is kept (neither ended, claimed nor replaced).
    bool hasGrant() const { return grant_.has_value(); }
    /// Whether a plan has been found and is kept for acceptOffer().
    bool hasOffer() const { return offered_.has_value(); }

    /// A fresh browser sign-in: "Sign In with Cloudflare", "Sign In Again". Does nothing without an authorizer,
    /// with an invalid domain or while the address is refused.
    void begin();
    /// Carries on with the kept sign-in (no browser): "Continue", "Try Again", "Check Again"; signs in afresh
    /// when none is kept. Does nothing with an invalid domain.
    void signIn();
    /// The user's go-ahead for the offered make or move.
    void acceptOffer();
    /// Takes the finished result's key: the kept sign-in moves into the claim. Once made, the same claim every
    /// time; none before the result or without a kept sign-in.
    std::shared_ptr<CloudflareKeyClaim> makeClaim();
    /// Lets go: cancels the work, and with a kept sign-in waits for the work to end, deletes the key of a finished
    /// result nobody claimed and revokes the sign-in.
    void end();

    /// Whether the address field may be edited now.
    bool canEditDomain() const;
    /// The refusal shown for a fixed address on Amazon's hosts, which Cloudflare can't serve.
    std::optional<std::string> amazonRefusal() const;

    /// The host a domain text names: trimmed of white space and line breaks, lower-cased.
    static std::string hostOf(std::string_view domain);
    /// Whether the host of the current domain is a valid domain name.
    bool hasValidDomain() const;

private:
    /// What the last plan was found for.
    struct Offered {
        CloudflareSetup::Plan plan;
        CloudflareAppAddress address;
        CloudflareSetup::Zones zones;
        std::string account;
    };
    /// One launched piece of work: its handle and who waits for it to end.
    struct Work {
        std::optional<TaskHandle> handle;
        bool done = false;
        std::vector<std::function<void()>> whenDone;
    };
    using Self = std::shared_ptr<CloudflareSetupSession>;

    explicit CloudflareSetupSession(Options options);

    void launch(std::function<Task<void>(Self)> body);
    void finishWork(const std::shared_ptr<Work>& work, std::exception_ptr error, bool cancelled);

    Task<void> runSignIn(Self self);
    Task<void> check(Self self, CloudflareGrant grant);
    Task<void> offer(Self self, CloudflareSetup setup, CloudflareAppAddress address, CloudflareSetup::Zones zones,
                     std::string accountID);
    Task<void> run(Self self, CloudflareSetup setup);

    /// Revokes a grant in a task of its own (a failure is the authorizer's to log).
    void revokeLater(CloudflareGrant grant);

    Options options_;
    std::optional<CloudflareGrant> grant_;
    std::shared_ptr<Work> work_;
    /// Counts launches and ends: a progress report of work that is no longer current changes nothing.
    std::uint64_t generation_ = 0;
    std::shared_ptr<CloudflareKeyClaim> claim_;
    std::optional<Offered> offered_;
};

/// A session for one app as the settings and connect sheets make it: the app's name and its folder on a new
/// address (from cloudflareFolderName), the environment's authorizer and set-up driver, the standard poll interval,
/// the domain preset to the fixed address's first host.
std::shared_ptr<CloudflareSetupSession> makeCloudflareSetupSession(const AppEnvironment& env, MainQueue& queue,
                                                                   std::string appName, std::string folderName,
                                                                   std::optional<CloudflareAppAddress> fixed,
                                                                   CloudflareSetupSession::Opener openInBrowser);

} // namespace qm
