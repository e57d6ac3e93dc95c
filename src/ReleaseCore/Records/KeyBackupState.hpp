#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"

namespace qm {

/// Whether a project's update key is backed up.
struct KeyBackupState {
    enum class Case { notNeeded, pending, saved, dismissed };

    Case kind = Case::notNeeded;
    Timestamp savedAt{}; ///< when the backup was written; only for saved

    static KeyBackupState notNeeded() { return {}; }
    static KeyBackupState pending() { return {Case::pending, {}}; }
    static KeyBackupState saved(Timestamp at) { return {Case::saved, at}; }
    static KeyBackupState dismissed() { return {Case::dismissed, {}}; }

    bool operator==(const KeyBackupState&) const = default;
};

namespace json {
template <> struct Codec<KeyBackupState> {
    static Json encode(const KeyBackupState& value);
    static KeyBackupState decode(const Json& json);
};
} // namespace json

} // namespace qm
