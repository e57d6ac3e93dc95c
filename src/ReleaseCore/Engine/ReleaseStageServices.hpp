#pragma once

#include "ReleaseCore/Records/NotaryLogReport.hpp"
#include "ReleaseCore/Engine/NotaryPoll.hpp"
#include "ReleaseCore/Engine/PreflightReport.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"
#include "ReleaseCore/Records/SignedArchive.hpp"
#include "ReleaseCore/Engine/StageContext.hpp"
#include "ReleaseCore/Records/StagedUpload.hpp"
#include "ReleaseCore/Records/VerifiedApp.hpp"

#include <string>

namespace qm {

/// The fourteen stage operations the release engine calls, one per stage. Each blocks its calling thread (the
/// job's runner) and must be safe to call for several jobs at once. A failure the stage understands is thrown as a
/// StageFailure; a cancellation (context.stop) as CancellationError; anything else becomes the engine's fallback
/// problem. An operation never changes the job itself: the engine stores its result.
class ReleaseStageServices {
public:
    virtual ~ReleaseStageServices() = default;

    virtual PreflightReport preflight(const StageContext& context) = 0;      ///< preparing
    virtual bool writeVersion(const StageContext& context) = 0;              ///< updatingProject
    virtual std::string archive(const StageContext& context) = 0;            ///< archiving: archive path
    virtual std::string exportApp(const StageContext& context) = 0;          ///< exporting: exported app path
    virtual VerifiedApp verifyApp(const StageContext& context) = 0;          ///< verifyingApp
    virtual std::string packageApp(const StageContext& context) = 0;         ///< packaging: package path
    virtual std::string submitToNotary(const StageContext& context) = 0;     ///< submitting: submission id
    virtual NotaryPoll pollNotary(const StageContext& context) = 0;          ///< waitingForApple, each check
    virtual NotaryLogReport fetchNotaryLog(const StageContext& context) = 0; ///< after Apple's verdict
    virtual std::string staple(const StageContext& context) = 0;             ///< stapling: final archive path
    virtual SignedArchive signUpdate(const StageContext& context) = 0;       ///< sparkleSigning
    virtual std::string writeAppcast(const StageContext& context) = 0;       ///< writingAppcast: feed path
    virtual StagedUpload stageFiles(const StageContext& context) = 0;        ///< stagingFiles
    /// After a job completed and after a discard. Should not throw; the engine goes on whatever happens.
    virtual void cleanUp(const ReleaseJob& job) = 0;

protected:
    ReleaseStageServices() = default;
    ReleaseStageServices(const ReleaseStageServices&) = default;
    ReleaseStageServices& operator=(const ReleaseStageServices&) = default;
};

} // namespace qm
