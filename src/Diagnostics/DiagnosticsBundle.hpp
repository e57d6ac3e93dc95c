#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Json/Json.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class DiagnosticsError final : public Error {
public:
    using Error::Error;
};

/// The diagnostics zip a user sends with a report: the summary, the log files and the stored records, every text
/// redacted, the home folder shortened to "~", and "bookmark" keys removed from the records.
class DiagnosticsBundle final {
public:
    DiagnosticsBundle() = delete;

    /// One file of the zip.
    struct Entry {
        std::string name; ///< path inside the zip's top folder, "/" between folders
        Bytes contents;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    /// How many job records are packed at most (the most recently saved ones).
    static constexpr std::size_t jobLimit = 10;
    /// Keys dropped from every packed record, at any depth.
    static constexpr std::array<std::string_view, 1> strippedKeys{"bookmark"};

    /// What goes into the zip, each file already cleaned. `home` is the user's home folder without a trailing
    /// slash. Never fails: whatever can't be read is left out.
    static std::vector<Entry> collect(const std::optional<std::filesystem::path>& logsDirectory,
                                      const std::filesystem::path& dataRoot, std::string_view summary,
                                      std::string_view home);

    /// Writes the entries into a zip whose one top folder is named like the zip without its extension, replacing
    /// any file there. Throws FileError when an entry can't be staged and DiagnosticsError "The zip couldn't be
    /// written." when the zip can't be made; the staging folder is removed in every case.
    static void write(const std::vector<Entry>& entries, const std::filesystem::path& zipFile);

    /// Redacts the text and replaces every occurrence of the home folder (also written with escaped slashes) with
    /// "~". A home of "" or "/" is not shortened.
    static std::string scrub(std::string_view text, std::string_view home);
    /// The value without members named in strippedKeys, at any depth.
    static json::Json stripKeys(const json::Json& value);
    /// One stored record as packed: without stripped keys, pretty-printed and scrubbed; a file that isn't JSON is
    /// packed as its scrubbed text. None when the file can't be read.
    static std::optional<Entry> sanitizedEntry(const std::filesystem::path& file, std::string name,
                                               std::string_view home);
};

} // namespace qm
