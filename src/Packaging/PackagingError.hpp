#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// A packaging tool failed. what(): "<tool> failed: " and the last three non-empty lines of its output.
class PackagingError final : public Error {
public:
    /// `tool` as the user reads it ("ditto", "hdiutil", "codesign", "hdiutil attach"); `output` the run's
    /// combined output.
    PackagingError(std::string tool, std::string output);

    const std::string& tool() const { return tool_; }
    const std::string& output() const { return output_; }

    friend bool operator==(const PackagingError& a, const PackagingError& b) {
        return a.tool_ == b.tool_ && a.output_ == b.output_;
    }

private:
    std::string tool_;
    std::string output_;
};

} // namespace qm
