/*
 * Answers questions about a project's Sparkle set-up from fields that were filled in beforehand,
 * reading no files itself.
 */
#include "ProjectIntegration/SparkleConfiguration.hpp"

#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

namespace qm {

bool SparklePresence::isIncluded() const {
    switch (kind) {
    case Kind::absent: return false;
    case Kind::swiftPackage: return linked;
    case Kind::framework:
    case Kind::cocoaPods:
    case Kind::carthage: return true;
    }
    return false;
}

bool SparkleConfiguration::isOutdated() const {
    // An unknown version gives false too, so false doesn't prove that the version is recent
    // enough.
    return version && SparkleVersionComparator::compare(*version, std::string(Constants::minimumSparkleVersion)) < 0;
}

bool SparkleConfiguration::isComplete() const {
    return presence.isIncluded() && feedURL && !feedURL->empty() && publicKey && !publicKey->empty();
}

} // namespace qm
