/*
 * Keeps the progress of one upload's files for display. An upload starts with every file waiting,
 * and events then replace a file's status one at a time, reporting whether anything visible
 * changed.
 */
#include "Quillmark/Model/HostUploadState.hpp"

#include <algorithm>

namespace qm {

HostUploadState HostUploadState::starting(std::vector<std::string> names) {
    HostUploadState state;
    // Fills the map before names is moved from. A repeated name shares one status but stays twice
    // in files.
    for (const std::string& name : names)
        state.status[name] = FileStatus::waiting();
    state.files = std::move(names);
    return state;
}

HostUploadState HostUploadState::queuedBehindAnother(std::vector<std::string> names) {
    HostUploadState state = starting(std::move(names));
    state.queued = true;
    return state;
}

bool HostUploadState::apply(const UploadEvent& event) {
    FileStatus next;
    switch (event.kind) {
    case UploadEvent::Kind::uploading:
        next = FileStatus::uploading(uploadHundredths(event.sent, event.total));
        break;
    case UploadEvent::Kind::uploaded:
        next = FileStatus::uploaded();
        break;
    case UploadEvent::Kind::alreadyThere:
        next = FileStatus::alreadyThere();
        break;
    }
    // The first event at 0 still counts as a change, because uploading differs in kind from
    // waiting.
    const auto found = status.find(event.filename);
    if (found != status.end() && found->second == next)
        return false;
    status[event.filename] = next;
    return true;
}

int uploadHundredths(std::int64_t sent, std::int64_t total) {
    // Keeps an empty file from dividing by zero.
    if (total <= 0)
        return 0;
    // Bytes sent beyond the total still give 100, and a negative count gives 0.
    const std::int64_t clamped = std::clamp<std::int64_t>(sent, 0, total);
    // 128-bit product: sent × 100 overflows 64 bits for files above about 92 PB, and no floating point rounding
    // may turn 29 of 100 bytes into 0.28.
    __extension__ using Wide = __int128;
    return static_cast<int>(static_cast<Wide>(clamped) * 100 / total);
}

} // namespace qm
