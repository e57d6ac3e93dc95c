#pragma once

#include <filesystem>

namespace qm::standins {

/// An exclusive lock on a stand-in's state folder, across processes (flock on "<folder>/.lock").
class StateLock final {
public:
    /// Blocks until the lock is held; throws StandinError when the lock file can't be opened.
    explicit StateLock(const std::filesystem::path& folder);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    int fd_;
};

} // namespace qm::standins
