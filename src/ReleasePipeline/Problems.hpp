#pragma once

#include "BuildEngine/XcodeEnvironment.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleasePipeline/SandboxAdvice.hpp"

#include <filesystem>
#include <optional>
#include <string>

/// The fixed problem texts of the release stages and of the setup code that shares them. The five fixed
/// problems are built once (thread-safe) and handed out as copies; the builders fill values into fixed texts.
namespace qm::Problems {

Problem certificateMissing();
Problem notaryNotSetUp();
Problem keychainDenied();
Problem xcodeMissing();
Problem xcodeLicense();

Problem updateKeyMissing(const std::string& app, const std::string& publicKey);
/// A warning whose message is the environment's tested-version note (empty when it has none).
Problem untestedXcode(const XcodeEnvironment& environment);
Problem needsSetup(const std::string& app);
/// A missing project value reads "nothing" in the message and "none" in the details.
Problem settingMismatch(const std::string& app, const std::string& setting,
                        const std::optional<std::string>& projectValue, const std::string& expected);
Problem sandboxSettingsMissing(const std::string& app, const SandboxAdvice& advice);
Problem updaterNotStarted(const std::string& app);
Problem stepFailed(const std::string& step, const std::string& details);
Problem lostArtifact(const std::string& artifact);
/// Without advice (the project couldn't be read again) it gives three general steps.
Problem builtAppSandbox(const std::string& app, const std::string& lead, const std::string& details,
                        const std::optional<SandboxAdvice>& advice);
Problem finalCheckFailed(const std::string& app, const std::string& details);

/// The file's size in the file style of the byte-count formatter; a file whose size can't be read counts 0.
std::string fileSizeText(const std::filesystem::path& file);

} // namespace qm::Problems
