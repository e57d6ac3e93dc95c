#include "Quillmark/Model/CloudflareKeyClaim.hpp"

#include <tuple>
#include <utility>

namespace qm {
namespace {

/// The frame keeps the action (and everything it captured) alive until it has run.
Task<void> runSettle(CloudflareKeyClaim::Settle settle, bool keep) {
    co_await settle(keep);
}

} // namespace

CloudflareKeyClaim::CloudflareKeyClaim(std::string keyID, MainQueue& queue, Settle settle, DiagnosticLog log)
    : keyID_(std::move(keyID)), queue_(&queue), settle_(std::move(settle)), log_(std::move(log)) {}

CloudflareKeyClaim::~CloudflareKeyClaim() {
    if (settle_)
        log_.notice("An upload key the Cloudflare set-up made was neither kept nor deleted; it stays in Cloudflare",
                    {{"keyID", keyID_}});
}

void CloudflareKeyClaim::finish(bool keep) {
    if (!settle_)
        return;
    Settle taken = std::exchange(settle_, nullptr);
    // Outlives the claim on purpose: whoever settled it may let go of it at once.
    std::ignore = spawn(*queue_, runSettle(std::move(taken), keep));
}

void CloudflareKeyClaim::discard() {
    if (holds_ > 0) {
        discardWaiting_ = true;
        return;
    }
    finish(false);
}

void CloudflareKeyClaim::hold() {
    ++holds_;
}

void CloudflareKeyClaim::release() {
    const bool last = holds_ == 1;
    --holds_;
    if (last && discardWaiting_)
        finish(false);
}

} // namespace qm
