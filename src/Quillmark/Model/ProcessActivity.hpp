#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qm {

/// A held activity; `id` tells activities of one source apart.
struct ProcessActivityToken {
    std::uint64_t id = 0;
    friend bool operator==(const ProcessActivityToken&, const ProcessActivityToken&) = default;
};

/// Tells the system that the app is busy for the user (on macOS, so it isn't put to sleep mid-release). Main
/// thread only.
class ProcessActivity {
public:
    virtual ~ProcessActivity() = default;
    virtual ProcessActivityToken begin(const std::string& reason) = 0;
    virtual void end(const ProcessActivityToken& token) = 0;

protected:
    ProcessActivity() = default;
    ProcessActivity(const ProcessActivity&) = default;
    ProcessActivity& operator=(const ProcessActivity&) = default;
};

/// Linux has no such service for an app: holding an activity does nothing.
class NoProcessActivity final : public ProcessActivity {
public:
    ProcessActivityToken begin(const std::string&) override { return {++next_}; }
    void end(const ProcessActivityToken&) override {}

private:
    std::uint64_t next_ = 0;
};

} // namespace qm
