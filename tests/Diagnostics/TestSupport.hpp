#pragma once

#include "Platform/Files/Files.hpp"
#include "Platform/SystemLog/SystemLog.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace qm::testing {

/// Keeps what reaches the system log.
class RecordingSystemLog final : public SystemLog {
public:
    struct Entry {
        Type type;
        std::string category;
        std::string message;
    };

    bool debugEnabled = true;

    bool isEnabled(Type type) const override { return type != Type::debug || debugEnabled; }
    void write(Type type, std::string_view category, std::string_view message) override {
        std::lock_guard lock(mutex_);
        entries_.push_back({type, std::string(category), std::string(message)});
    }
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

/// Runs a shell command line; true when it exits with 0.
inline bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

inline std::string readFile(const std::filesystem::path& file) {
    return files::readIfPresent(file).value_or("");
}

} // namespace qm::testing
