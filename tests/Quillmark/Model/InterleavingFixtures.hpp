#pragma once

#include "Platform/Http/HTTPFetching.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"
#include "SparkleSigning/SparkleKeyStore.hpp"
#include "fakes/Gate.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace qm::testing {

/// Holds the next call that arms it until the test releases it, so a second operation can run meanwhile. Every
/// call passes straight through otherwise.
class HeldCall {
public:
    /// Arms the hold for the next call; gives its gate.
    std::shared_ptr<fakes::Gate> holdNext() {
        auto gate = std::make_shared<fakes::Gate>();
        std::atomic_store(&next_, gate);
        return gate;
    }

protected:
    void holdIfArmed() {
        if (auto gate = std::atomic_exchange(&next_, std::shared_ptr<fakes::Gate>()))
            gate->hold({});
    }

private:
    std::shared_ptr<fakes::Gate> next_;
};

/// The environment's tool runner with a hold in front: project inspections wait for the test.
class HeldToolRunner final : public ToolRunning, public HeldCall {
public:
    explicit HeldToolRunner(std::shared_ptr<ToolRunning> inner) : inner_(std::move(inner)) {}
    ToolOutput run(const CommandPlan& plan, const ToolLineHandler& onLine, std::stop_token stop) override {
        holdIfArmed();
        return inner_->run(plan, onLine, std::move(stop));
    }

private:
    std::shared_ptr<ToolRunning> inner_;
};

/// The environment's update-key store with a hold in front: backups and restores wait for the test.
class HeldKeyStore final : public SparkleKeyStore, public HeldCall {
public:
    explicit HeldKeyStore(std::shared_ptr<SparkleKeyStore> inner) : inner_(std::move(inner)) {}
    std::vector<std::string> listAccounts() override {
        holdIfArmed();
        return inner_->listAccounts();
    }
    std::optional<std::string> publicKey(const std::string& account) override {
        holdIfArmed();
        return inner_->publicKey(account);
    }
    std::string createKey(const std::string& account) override {
        holdIfArmed();
        return inner_->createKey(account);
    }
    void exportBackup(const std::string& account, const std::filesystem::path& backup) override {
        holdIfArmed();
        inner_->exportBackup(account, backup);
    }
    std::string sign(const std::filesystem::path& archive, const std::string& account, std::stop_token stop) override {
        holdIfArmed();
        return inner_->sign(archive, account, std::move(stop));
    }
    void restoreBackup(const std::filesystem::path& backup, const std::string& account) override {
        holdIfArmed();
        inner_->restoreBackup(backup, account);
    }

private:
    std::shared_ptr<SparkleKeyStore> inner_;
};

/// The environment's web with a hold in front: live checks wait for the test.
class HeldFetcher final : public HTTPFetching, public HeldCall {
public:
    explicit HeldFetcher(std::shared_ptr<HTTPFetching> inner) : inner_(std::move(inner)) {}
    Body fetch(const Url& url, std::int64_t limit, std::stop_token stop) override {
        holdIfArmed();
        return inner_->fetch(url, limit, std::move(stop));
    }
    HTTPResponse head(const Url& url, std::stop_token stop) override {
        holdIfArmed();
        return inner_->head(url, std::move(stop));
    }
    Digest fetchDigest(const Url& url, std::int64_t limit, std::stop_token stop) override {
        holdIfArmed();
        return inner_->fetchDigest(url, limit, std::move(stop));
    }

private:
    std::shared_ptr<HTTPFetching> inner_;
};

} // namespace qm::testing
