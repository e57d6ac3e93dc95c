/*
 * Ties each stage to its data through the factories: idle and running carry no result, and
 * finished takes one, so a reader going by these factories finds a result just in the finished
 * stage.
 */
#pragma once

#include "ReleasePipeline/SetupChecker.hpp"

#include <optional>

namespace qm {

/// Where a project's setup check stands.
struct SetupCheckState {
    enum class Kind { idle, running, finished };

    Kind kind = Kind::idle;
    std::optional<SetupChecker::Result> result; ///< finished only

    static SetupCheckState idle() { return {}; }
    static SetupCheckState running() { return {Kind::running, std::nullopt}; }
    static SetupCheckState finished(SetupChecker::Result result) { return {Kind::finished, std::move(result)}; }

    friend bool operator==(const SetupCheckState&, const SetupCheckState&) = default;
};

} // namespace qm
