#pragma once

#include "BuildEngine/SigningIdentityProviding.hpp"
#include "Notarization/NotaryError.hpp"
#include "Notarization/NotaryService.hpp"
#include "Notarization/Stapling.hpp"
#include "Platform/Files/FreeSpace.hpp"
#include "ReleasePipeline/ProjectReading.hpp"
#include "SparkleSigning/SparkleKeyStore.hpp"

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qm::fakes {

/// A notary service that answers from fields and records every call; a set `failure` is thrown instead.
class FakeNotary final : public NotaryService {
public:
    std::exception_ptr failure;
    std::string identifier = "2D3C5A1E-0000-4000-8000-000000000001";
    NotaryPoll status = NotaryPoll::inProgress;
    NotaryLogReport report;
    /// Called with the key file while storeCredentials runs, so a test can look at the private copy.
    std::function<void(const std::filesystem::path&)> onStore;

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    void storeCredentials(const std::string& profile, const std::filesystem::path& keyFile, const std::string& keyID,
                          const std::string& issuerID, std::stop_token) override {
        record("store " + profile + " " + keyID + " " + issuerID);
        if (onStore)
            onStore(keyFile);
        fail();
    }
    void checkCredentials(const std::string& profile, std::stop_token) override {
        record("check " + profile);
        fail();
    }
    std::string submit(const std::filesystem::path& package, const std::string& profile, std::stop_token) override {
        record("submit " + package.filename().string() + " " + profile);
        fail();
        return identifier;
    }
    NotaryPoll fetchStatus(const std::string& id, const std::string& profile, std::stop_token) override {
        record("status " + id + " " + profile);
        fail();
        return status;
    }
    NotaryLogReport fetchLog(const std::string& id, const std::string& profile, const std::string& app,
                             std::stop_token) override {
        record("log " + id + " " + profile + " " + app);
        fail();
        return report;
    }

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void fail() const {
        if (failure)
            std::rethrow_exception(failure);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

/// A stapler that passes, or throws the NotaryError the live one throws for a failed step.
class FakeStapler final : public Stapling {
public:
    std::optional<std::string> failingStep; ///< "staple", "validate" or "assess"
    std::vector<std::string> calls;

    void staple(const std::filesystem::path& item, std::stop_token) override { step("staple", item); }
    void validateStaple(const std::filesystem::path& item, std::stop_token) override { step("validate", item); }
    void assess(const std::filesystem::path& item, bool isDiskImage, std::stop_token) override {
        step(isDiskImage ? "assess image" : "assess app", item);
    }

private:
    void step(const std::string& name, const std::filesystem::path& item) {
        calls.push_back(name + " " + item.filename().string());
        if (failingStep && name.starts_with(*failingStep))
            throw NotaryError(NotaryError::Kind::other, "Stapling failed: " + item.filename().string() +
                                                            " does not have a ticket stapled to it.");
    }
};

/// Signing identities from a list, or a listing that throws.
class FakeIdentities final : public SigningIdentityProviding {
public:
    std::vector<SigningIdentity> identities;
    int listings = 0;
    std::vector<SigningIdentity> listIdentities() override {
        ++listings;
        return identities;
    }
};

class FixedFreeSpace final : public FreeSpaceProviding {
public:
    std::optional<std::int64_t> bytes;
    std::optional<std::int64_t> availableBytes(const std::filesystem::path&) const override { return bytes; }
};

/// A key store that passes every call on to a real one, except those a test makes fail.
class FailingKeyStore final : public SparkleKeyStore {
public:
    explicit FailingKeyStore(std::shared_ptr<SparkleKeyStore> inner) : inner_(std::move(inner)) {}
    std::exception_ptr publicKeyFailure;
    std::exception_ptr signFailure;
    std::optional<std::string> replacementSignature;

    std::vector<std::string> listAccounts() override { return inner_->listAccounts(); }
    std::optional<std::string> publicKey(const std::string& account) override {
        if (publicKeyFailure)
            std::rethrow_exception(publicKeyFailure);
        return inner_->publicKey(account);
    }
    std::string createKey(const std::string& account) override { return inner_->createKey(account); }
    void exportBackup(const std::string& account, const std::filesystem::path& backup) override {
        inner_->exportBackup(account, backup);
    }
    std::string sign(const std::filesystem::path& archive, const std::string& account, std::stop_token stop) override {
        if (signFailure)
            std::rethrow_exception(signFailure);
        if (replacementSignature)
            return *replacementSignature;
        return inner_->sign(archive, account, stop);
    }
    void restoreBackup(const std::filesystem::path& backup, const std::string& account) override {
        inner_->restoreBackup(backup, account);
    }

private:
    std::shared_ptr<SparkleKeyStore> inner_;
};

/// A project reader that answers with fixed facts, or throws a set error.
class FakeProjectReading final : public ProjectReading {
public:
    ProjectFacts facts;
    GitFacts git;
    std::optional<ProjectReadError> failure;
    int inspections = 0;

    ProjectFacts inspect(const Project&, const std::filesystem::path&, std::stop_token) override {
        ++inspections;
        if (failure)
            throw *failure;
        return facts;
    }
    GitFacts gitState(const std::filesystem::path&) override { return git; }
};

/// A version writer that answers with a set plan, or throws a set error when planning or writing.
class FakeVersionWriting final : public VersionWriting {
public:
    VersionWriter::Plan planned;
    std::optional<VersionWriteError> planFailure;
    std::optional<VersionWriteError> writeFailure;
    std::filesystem::path backupsFolder;
    int writes = 0;

    VersionWriter::Plan plan(const Project&, const std::string&, const std::string&) override {
        if (planFailure)
            throw *planFailure;
        return planned;
    }
    void apply(const VersionWriter::Plan&, const std::string&, const std::string&,
               const std::filesystem::path& backups) override {
        ++writes;
        backupsFolder = backups;
        if (writeFailure)
            throw *writeFailure;
    }
};

} // namespace qm::fakes
