#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "ReleaseCore/Engine/ReleaseStageServices.hpp"
#include "ReleaseCore/Engine/StageFailure.hpp"
#include "ReleasePipeline/PipelineConfiguration.hpp"
#include "ReleasePipeline/SandboxAdvice.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace qm {

/// The release stages as they run on this machine: every operation the engine drives, from the preflight to
/// the three staged files. Keeps nothing between calls; everything comes from the configuration and the
/// stage's context, so a repeated stage starts from its beginning. Stage bodies are split by group into
/// LiveStageServices*.cpp.
class LiveStageServices final : public ReleaseStageServices {
public:
    explicit LiveStageServices(PipelineConfiguration configuration);

    const PipelineConfiguration& configuration() const { return configuration_; }

    PreflightReport preflight(const StageContext& context) override;
    bool writeVersion(const StageContext& context) override;
    std::string archive(const StageContext& context) override;
    std::string exportApp(const StageContext& context) override;
    VerifiedApp verifyApp(const StageContext& context) override;
    std::string packageApp(const StageContext& context) override;
    std::string submitToNotary(const StageContext& context) override;
    NotaryPoll pollNotary(const StageContext& context) override;
    NotaryLogReport fetchNotaryLog(const StageContext& context) override;
    std::string staple(const StageContext& context) override;
    SignedArchive signUpdate(const StageContext& context) override;
    std::string writeAppcast(const StageContext& context) override;
    StagedUpload stageFiles(const StageContext& context) override;
    void cleanUp(const ReleaseJob& job) noexcept override;

    /// archivesRoot / <job's creation day, yyyy-MM-dd in local time> / "<name> <version> (<build>).xcarchive".
    std::filesystem::path archiveURL(const StageContext& context) const;
    /// The notary profile of the project, else the default one; throws the needsUserAction failure when neither
    /// exists.
    std::string requireNotaryProfile(const StageContext& context) const;
    /// What an error of the notary service means for the job; never fails.
    static StageFailure notaryFailure(std::exception_ptr error);

private:
    /// A job keeps the flavour it started in: a simulated job never reaches the live notary, and the reverse.
    void requireSameFlavour(const StageContext& context) const;
    /// Reads the project again to say which sandbox settings are missing; none when it can't be read.
    std::optional<SandboxAdvice> sandboxAdvice(const Project& project, const StageContext& context) const;
    Timestamp now() const { return configuration_.currentTime(); }

    PipelineConfiguration configuration_;
    DiagnosticLog log_;
};

} // namespace qm
