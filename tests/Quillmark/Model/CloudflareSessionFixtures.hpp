#pragma once

// What the Cloudflare set-up session's tests share: a harness over the simulated account in virtual time, an
// authorizer that records what it signs in and revokes, and a recorder of every phase the session goes through.
#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Diagnostics/DiagnosticFile.hpp"
#include "Platform/Observation/ObservationTracking.hpp"
#include "Quillmark/Model/CloudflareAccess.hpp"
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/Model/ModelHarness.hpp"
#include "fakes/DiagnosticCapture.hpp"
#include "fakes/VirtualTime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::testing {

using Phase = CloudflareSetupSession::Phase;
using PhaseCase = CloudflareSetupSession::Phase::Case;

/// An authorizer around another that records each sign-in and revocation. Called from worker threads.
class RecordingAuthorizer final : public CloudflareAuthorizing {
public:
    explicit RecordingAuthorizer(std::shared_ptr<CloudflareAuthorizing> inner) : inner_(std::move(inner)) {}

    CloudflareGrant signIn(const Opener& open, std::stop_token stop) override {
        CloudflareGrant grant = inner_->signIn(open, stop);
        // Each sign-in gets a token of its own, so a test can tell which one was revoked.
        CloudflareGrant numbered("signed-in-grant-" + std::to_string(++signIns_), grant.expires());
        std::lock_guard lock(mutex_);
        granted_.push_back(numbered.accessToken());
        return numbered;
    }
    void revoke(const CloudflareGrant& grant, std::stop_token stop) override {
        {
            std::lock_guard lock(mutex_);
            revoked_.push_back(grant.accessToken());
        }
        inner_->revoke(grant, stop);
    }

    int signIns() const { return signIns_; }
    std::vector<std::string> granted() const {
        std::lock_guard lock(mutex_);
        return granted_;
    }
    std::vector<std::string> revoked() const {
        std::lock_guard lock(mutex_);
        return revoked_;
    }

private:
    std::shared_ptr<CloudflareAuthorizing> inner_;
    std::atomic<int> signIns_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> granted_;
    std::vector<std::string> revoked_;
};

/// Every phase a session goes through, in order, as its observers are told.
class PhaseRecorder {
public:
    explicit PhaseRecorder(std::shared_ptr<CloudflareSetupSession> session) : session_(std::move(session)) { watch(); }
    std::vector<Phase> seen;
    /// The kinds of the phases seen, without repeats next to each other (the working steps collapse to one).
    std::vector<PhaseCase> kinds() const {
        std::vector<PhaseCase> out;
        for (const auto& p : seen)
            if (out.empty() || out.back() != p.kind)
                out.push_back(p.kind);
        return out;
    }

private:
    void watch() {
        withObservationTracking([this] { return session_->phase.get(); },
                                [this] {
                                    seen.push_back(session_->phase.get());
                                    watch();
                                });
    }
    std::shared_ptr<CloudflareSetupSession> session_;
};

/// A model harness with the simulated Cloudflare account in virtual time: sessions made here sign in through a
/// RecordingAuthorizer around the environment's simulated one and act through the environment's own set-up
/// driver. Every session made is ended, and its work run out, when the test ends.
class CloudflareSessionTest : public ::testing::Test {
protected:
    ModelHarness h;
    std::shared_ptr<RecordingAuthorizer> authorizer =
        std::make_shared<RecordingAuthorizer>(makeCloudflareAuthorizer(h.env()));
    std::vector<Url> opened;
    std::vector<std::shared_ptr<CloudflareSetupSession>> sessions;

    void TearDown() override {
        for (auto& s : sessions)
            s->end();
        settle([this] { return backgroundWorkInFlight() == 0 && h.queue.pendingCount() == 0; });
    }

    std::filesystem::path cloudflareRoot() { return *h.env().simulatedCloudflareRoot; }
    SimulatedCloudflare account() { return SimulatedCloudflare(cloudflareRoot(), {}, *h.clock); }
    void edit(const std::function<void(SimulatedCloudflare::World&)>& change) {
        auto world = account().readWorld();
        change(world);
        account().writeWorld(world);
    }
    /// A fresh account holding only these zones: no buckets, domains or keys from earlier cases.
    void resetAccount(std::vector<CloudflareZone> zones) {
        std::filesystem::remove_all(cloudflareRoot());
        auto world = SimulatedCloudflare::World::defaultWorld();
        world.zones = std::move(zones);
        account().writeWorld(world);
    }
    static CloudflareZone zone(std::string name, bool active = true) {
        return CloudflareZone{
            "zone-" + name, std::move(name), active, {"ada.ns.cloudflare.com", "bob.ns.cloudflare.com"}, std::nullopt};
    }

    CloudflareSetupSession::Options options(std::optional<CloudflareAppAddress> fixed = std::nullopt) {
        CloudflareSetupSession::Options o;
        o.appName = "Pebble";
        o.folderName = cloudflareFolderName("Pebble", "com.example.pebble");
        o.fixed = std::move(fixed);
        o.authorizing = authorizer;
        o.makeSetup = [env = h.env()](const CloudflareGrant& grant) { return makeCloudflareSetup(env, grant); };
        o.openInBrowser = [this](const Url& url) { opened.push_back(url); };
        o.queue = &h.queue;
        o.clock = h.clock;
        return o;
    }
    std::shared_ptr<CloudflareSetupSession> session(CloudflareSetupSession::Options o) {
        sessions.push_back(CloudflareSetupSession::make(std::move(o)));
        return sessions.back();
    }
    std::shared_ptr<CloudflareSetupSession> session(std::string typedDomain) {
        auto s = session(options());
        s->domain = std::move(typedDomain);
        return s;
    }

    /// Runs the queue and moves virtual time (the simulated account's pauses, the polling) until `done` holds.
    bool settle(const std::function<bool()>& done) { return fakes::settleInVirtualTime(h.queue, *h.clock, done); }
    /// settle() until the session shows the phase kind.
    bool settleAt(const std::shared_ptr<CloudflareSetupSession>& s, PhaseCase kind) {
        return settle([&] { return s->phase.get().kind == kind; });
    }
    /// Runs the queue until nothing is left to run and no worker is out, without moving virtual time.
    void runOut() {
        do {
            h.queue.runUntilIdle();
            h.queue.runUntil([] { return backgroundWorkInFlight() == 0; });
        } while (h.queue.pendingCount() > 0);
    }
    /// Waits until the session's work is parked on the clock (every worker out is in a sleep).
    void parkWork() {
        h.queue.runUntilIdle();
        ASSERT_TRUE(h.clock->waitForSleepers(1));
        h.queue.runUntilIdle();
    }
};

} // namespace qm::testing
