#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// What a second launch of Quillmark hands to the one already running: the documents it was given and the wish to
/// see the window again. Written as lines: "quillmark-instance 1", then "reopen" and one "open <path>" per document
/// with the path's bytes percent-encoded, so any file name passes whole.
struct InstanceMessage {
    static constexpr std::string_view header = "quillmark-instance 1";
    /// The most a running instance reads from one connection, and the most documents it takes from one.
    static constexpr std::size_t maximumSize = 1 << 20;
    static constexpr std::size_t maximumDocuments = 1000;

    bool reopen = true;
    std::vector<std::filesystem::path> documents;

    bool operator==(const InstanceMessage&) const = default;

    std::string encoded() const;
    /// The message, or none when the text isn't one (no header, too large). Lines it doesn't know are skipped, and
    /// so are documents that aren't absolute paths or whose encoding is broken; past the limit documents are
    /// dropped.
    static std::optional<InstanceMessage> decode(std::string_view text);
};

} // namespace qm
