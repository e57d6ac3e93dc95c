#pragma once

#include "ReleaseCore/Records/Problem.hpp"

#include <optional>

namespace qm {

/// Where a live check of uploaded files stands.
struct UploadCheckState {
    enum class Kind { idle, checking, live, problem };

    Kind kind = Kind::idle;
    std::optional<Problem> problem; ///< what the check found; problem only

    static UploadCheckState idle() { return {}; }
    static UploadCheckState checking() { return {Kind::checking, std::nullopt}; }
    static UploadCheckState live() { return {Kind::live, std::nullopt}; }
    static UploadCheckState failed(Problem problem) { return {Kind::problem, std::move(problem)}; }

    friend bool operator==(const UploadCheckState&, const UploadCheckState&) = default;
};

} // namespace qm
