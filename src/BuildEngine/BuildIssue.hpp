#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

/// One error or warning of a build, as the result bundle reports it.
struct BuildIssue {
    std::string message;
    std::optional<std::string> file;  ///< full path of the source file
    std::optional<std::int64_t> line; ///< counted from 1
    bool isError = false;

    /// The last path component of `file`; none without a file.
    std::optional<std::string> fileName() const;

    friend bool operator==(const BuildIssue&, const BuildIssue&) = default;
};

} // namespace qm

template <> struct std::hash<qm::BuildIssue> { std::size_t operator()(const qm::BuildIssue& issue) const noexcept; };
