#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

/// The manifest.json of a history file: what it holds, read before importing it.
struct HistoryManifest {
    /// One exported app.
    struct App {
        Uuid id;
        std::string name;
        std::string bundleIdentifier;
        std::int64_t releases = 0;      ///< release records exported
        std::int64_t importedItems = 0; ///< items of its imported feed, 0 without one

        friend bool operator==(const App&, const App&) = default;
    };

    /// The history file format this program writes and reads.
    static constexpr std::int64_t currentFormat = 1;

    std::int64_t format = currentFormat;
    Timestamp exportedAt{};
    std::string exportedBy; ///< "Quillmark <short version> (<build version>)"
    std::vector<App> apps;  ///< in export order

    friend bool operator==(const HistoryManifest&, const HistoryManifest&) = default;
};

namespace json {
/// Every key required.
template <> struct Codec<HistoryManifest::App> {
    static Json encode(const HistoryManifest::App& app);
    static HistoryManifest::App decode(const Json& j);
};
template <> struct Codec<HistoryManifest> {
    static Json encode(const HistoryManifest& manifest);
    static HistoryManifest decode(const Json& j);
};
} // namespace json

} // namespace qm
