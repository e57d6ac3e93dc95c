#pragma once

#include "Notarization/NotaryService.hpp"
#include "fakes/Gate.hpp"

#include <memory>
#include <string>
#include <utility>

namespace qm::fakes {

/// A notary service that answers through another one but holds the storing of one key ID at a gate: Apple being
/// slow with that key, while other keys go through at once.
class GatedNotaryService final : public NotaryService {
public:
    GatedNotaryService(std::shared_ptr<NotaryService> inner, std::string heldKeyID, std::shared_ptr<Gate> gate)
        : inner_(std::move(inner)), heldKeyID_(std::move(heldKeyID)), gate_(std::move(gate)) {}

    void storeCredentials(const std::string& profile, const std::filesystem::path& keyFile, const std::string& keyID,
                          const std::string& issuerID, std::stop_token stop) override {
        if (keyID == heldKeyID_)
            gate_->hold(stop);
        inner_->storeCredentials(profile, keyFile, keyID, issuerID, stop);
    }
    void checkCredentials(const std::string& profile, std::stop_token stop) override {
        inner_->checkCredentials(profile, stop);
    }
    std::string submit(const std::filesystem::path& package, const std::string& profile,
                       std::stop_token stop) override {
        return inner_->submit(package, profile, stop);
    }
    NotaryPoll fetchStatus(const std::string& submissionID, const std::string& profile, std::stop_token stop) override {
        return inner_->fetchStatus(submissionID, profile, stop);
    }
    NotaryLogReport fetchLog(const std::string& submissionID, const std::string& profile, const std::string& appName,
                             std::stop_token stop) override {
        return inner_->fetchLog(submissionID, profile, appName, stop);
    }

private:
    std::shared_ptr<NotaryService> inner_;
    std::string heldKeyID_;
    std::shared_ptr<Gate> gate_;
};

} // namespace qm::fakes
