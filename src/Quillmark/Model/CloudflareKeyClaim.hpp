#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"

#include <functional>
#include <string>

namespace qm {

/// The R2 upload key a finished Cloudflare set-up made, together with the sign-in it still holds. Whoever keeps
/// the set-up's result (App Settings, the connect flow) decides once what becomes of both: a saved setting that
/// uses the key keeps it, anything else deletes it; the sign-in is let go of either way. Main thread only; shared
/// by reference (a std::shared_ptr), never copied.
class CloudflareKeyClaim final {
public:
    /// What is done with the key and the sign-in: keep or delete the key, then revoke the sign-in. It must not
    /// throw (failures are its own to ignore).
    using Settle = std::function<Task<void>(bool keep)>;

    /// `queue` runs the settle action and must outlive the claim's tasks.
    CloudflareKeyClaim(std::string keyID, MainQueue& queue, Settle settle,
                       DiagnosticLog log = DiagnosticLog("cloudflare"));
    /// A claim that goes away unsettled (the app quits while a sheet still holds one) leaves its key in
    /// Cloudflare and its sign-in unrevoked: that is logged, naming the key by its ID only.
    ~CloudflareKeyClaim();
    CloudflareKeyClaim(const CloudflareKeyClaim&) = delete;
    CloudflareKeyClaim& operator=(const CloudflareKeyClaim&) = delete;

    const std::string& keyID() const { return keyID_; }
    int holds() const { return holds_; }
    bool discardWaiting() const { return discardWaiting_; }
    /// The settle action has been taken: nothing this claim does will touch the key again.
    bool isSettled() const { return !settle_; }

    /// Takes the settle action and runs it with `keep` in a task of its own; nothing once taken.
    void finish(bool keep);
    /// While a save holds the claim, only marks it to be deleted when the last hold ends; otherwise deletes now.
    void discard();
    /// A save starts with this claim.
    void hold();
    /// A save with this claim ended; the last one to end runs a discard that came meanwhile.
    void release();

private:
    std::string keyID_;
    MainQueue* queue_;
    Settle settle_;
    DiagnosticLog log_;
    int holds_ = 0;
    bool discardWaiting_ = false;
};

} // namespace qm
