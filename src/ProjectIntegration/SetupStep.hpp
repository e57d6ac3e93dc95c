#pragma once

#include <string>

namespace qm {

/// A part of the setup that is not a file edit, shown beside the changes.
struct SetupStep {
    std::string title;
    std::string detail;

    bool operator==(const SetupStep&) const = default;
};

} // namespace qm
