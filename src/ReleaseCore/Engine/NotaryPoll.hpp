#pragma once

namespace qm {

/// One status check of a notary submission.
enum class NotaryPoll { inProgress, accepted, invalid };

} // namespace qm
