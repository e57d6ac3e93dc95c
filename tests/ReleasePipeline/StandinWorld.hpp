#pragma once

#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace qm::testing {

/// A private machine for one test: its own data, cache and config folders, its own stand-in state, a Developer ID
/// certificate file in the identities folder (the keychain here) and a tool runner whose children see only these.
/// Everything lives in one temporary folder that goes away with the world.
class StandinWorld {
public:
    static inline const std::filesystem::path bin = std::filesystem::path(QM_BINARY_DIR) / "standins" / "bin";
    static inline const std::filesystem::path helpers = std::filesystem::path(QM_BINARY_DIR) / "standins" / "Helpers";
    static constexpr const char* developerID = "Developer ID Application: Example Maker (ABCDE12345)";
    static constexpr const char* teamID = "ABCDE12345";

    explicit StandinWorld(std::map<std::string, std::string> extraEnvironment = {}) {
        environment_ = ProcessToolRunner::processEnvironment();
        environment_["HOME"] = (root() / "home").string();
        environment_["XDG_DATA_HOME"] = (root() / "home" / ".local" / "share").string();
        environment_["XDG_CACHE_HOME"] = (root() / "home" / ".cache").string();
        environment_["XDG_CONFIG_HOME"] = (root() / "home" / ".config").string();
        environment_["QM_STANDIN_STATE"] = (root() / "standin-state").string();
        environment_["GIT_CEILING_DIRECTORIES"] = root().string();
        for (auto& [key, value] : extraEnvironment)
            environment_[key] = value;
        std::filesystem::create_directories(dataFolder());
        runner_ = std::make_shared<ProcessToolRunner>(environment_);
    }

    const std::filesystem::path& root() const { return folder_.path(); }
    /// The app's data folder as the stand-ins see it.
    std::filesystem::path dataFolder() const { return root() / "home" / ".local" / "share" / "Quillmark"; }
    std::filesystem::path cachesFolder() const { return root() / "home" / ".cache" / "Quillmark"; }
    std::filesystem::path identitiesFolder() const { return dataFolder() / "identities"; }
    const std::shared_ptr<ProcessToolRunner>& runner() const { return runner_; }
    const std::map<std::string, std::string>& environment() const { return environment_; }
    static ToolPaths tools() { return ToolPaths(bin); }
    static bool standinsBuilt() {
        for (const char* tool : {"xcrun", "codesign", "ditto", "hdiutil", "notarytool", "stapler", "spctl"})
            if (!std::filesystem::exists(bin / tool))
                return false;
        return std::filesystem::exists(helpers / "sign_update");
    }

    ToolOutput run(const std::string& executable, std::vector<std::string> arguments,
                   std::optional<std::string> workingDirectory = std::nullopt) const {
        return runner_->runCollectingOutput(
            CommandPlan{executable, std::move(arguments), {}, std::move(workingDirectory), 300.0});
    }

    /// Writes a Developer ID certificate file for `developerID` with the real openssl (made once per world) and
    /// gives its upper-case SHA-1, the name the stand-in codesign finds it by.
    std::string developerCertificate(int days = 365) {
        if (!sha1_.empty())
            return sha1_;
        const auto certificate = identitiesFolder() / "developer-id.pem";
        std::filesystem::create_directories(certificate.parent_path());
        const ToolOutput made =
            run("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                     "-nodes", "-keyout", (root() / "developer-id.key").string(), "-out",
                                     certificate.string(), "-subj", std::string("/CN=") + developerID + "/OU=" + teamID,
                                     "-days", std::to_string(days)});
        EXPECT_TRUE(made.succeeded()) << made.combinedText();
        const ToolOutput fingerprint =
            run("/usr/bin/openssl", {"x509", "-noout", "-fingerprint", "-sha1", "-in", certificate.string()});
        const std::string text = fingerprint.stdoutText();
        for (char c : text.substr(text.find('=') + 1))
            if (std::isxdigit(static_cast<unsigned char>(c)))
                sha1_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(sha1_.size(), 40u) << fingerprint.combinedText();
        return sha1_;
    }

    /// Copies a sample project of tests/data/projects into the world and makes it a git repository of its own
    /// with everything committed. Gives the copy's folder.
    std::filesystem::path copySampleProject(const std::string& name) {
        const auto source = std::filesystem::path(QM_SOURCE_DIR) / "tests" / "data" / "projects" / name;
        const auto copy = root() / "projects" / name;
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy(source, copy,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        git(copy, {"init", "-q", "-b", "main"});
        commitAll(copy, "First version");
        return copy;
    }

    void commitAll(const std::filesystem::path& repository, const std::string& message) {
        git(repository, {"add", "-A"});
        git(repository, {"-c", "user.name=Quillmark Tests", "-c", "user.email=tests@example.com", "commit", "-q",
                         "--allow-empty", "-m", message});
    }

    void git(const std::filesystem::path& repository, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-C", repository.string()});
        const ToolOutput out = run("/usr/bin/git", std::move(arguments));
        EXPECT_TRUE(out.succeeded()) << out.combinedText();
    }

    /// Replaces every occurrence of a text in a file of the world.
    static void replaceInFile(const std::filesystem::path& file, const std::string& from, const std::string& to) {
        std::string text = files::read(file);
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        files::writeAtomically(file, text);
    }

private:
    TemporaryFolder folder_{"qm-world-"};
    std::map<std::string, std::string> environment_;
    std::shared_ptr<ProcessToolRunner> runner_;
    std::string sha1_;
};

} // namespace qm::testing
