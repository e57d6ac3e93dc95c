#pragma once

#include "Diagnostics/DiagnosticRecord.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// The JSON-lines log file: one compact JSON object per line. Before it is configured, lines are dropped.
/// One lock covers the location, the rotation and every write, so lines never interleave or race a rotation.
/// Nothing here reports an error.
class DiagnosticFile final {
public:
    /// A file larger than this is moved to the old generation before the next line.
    static constexpr std::uintmax_t maximumBytes = 5'242'880;
    static constexpr std::string_view fileName = "quillmark.jsonl";
    static constexpr std::string_view oldGenerationFileName = "quillmark.1.jsonl";

    /// The process's log file.
    static DiagnosticFile& shared();

    DiagnosticFile() = default;
    DiagnosticFile(const DiagnosticFile&) = delete;
    DiagnosticFile& operator=(const DiagnosticFile&) = delete;

    /// Makes the folder (failures ignored) and points the file at quillmark.jsonl inside it.
    void configure(const std::filesystem::path& directory) noexcept;
    /// The configured file, or none before configure.
    std::optional<std::filesystem::path> fileURL() const;
    /// Writes the record as one line; rotates first when the file is over maximumBytes.
    void append(const DiagnosticRecord& record) noexcept;

    /// The record's line: compact JSON, keys sorted, "/" unescaped, UTF-8, and one line feed; none when it
    /// can't be encoded.
    static std::optional<std::string> line(const DiagnosticRecord& record) noexcept;

private:
    static void rotate(const std::filesystem::path& file) noexcept;

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> url_;
};

} // namespace qm
