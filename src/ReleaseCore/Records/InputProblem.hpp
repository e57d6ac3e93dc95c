#pragma once

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

namespace qm {

/// Why typed release input is refused. Thrown by the release input checks; what() is description().
class InputProblem final : public Error {
public:
    enum class Kind {
        notesTooLong,
        versionNotNumeric,
        buildInvalid,
        buildNotHigher,
        notesControlCharacters,
        versionEmpty,
        versionTooLong,
        versionControlCharacters,
    };

    static InputProblem notesTooLong(std::int64_t count) { return {Kind::notesTooLong, count, {}, {}}; }
    static InputProblem versionNotNumeric(std::string version) {
        return {Kind::versionNotNumeric, 0, std::move(version), {}};
    }
    static InputProblem buildInvalid(std::string build) { return {Kind::buildInvalid, 0, std::move(build), {}}; }
    static InputProblem buildNotHigher(std::string build, std::string highest) {
        return {Kind::buildNotHigher, 0, std::move(build), std::move(highest)};
    }
    static InputProblem notesControlCharacters() { return {Kind::notesControlCharacters, 0, {}, {}}; }
    static InputProblem versionEmpty() { return {Kind::versionEmpty, 0, {}, {}}; }
    static InputProblem versionTooLong() { return {Kind::versionTooLong, 0, {}, {}}; }
    static InputProblem versionControlCharacters() { return {Kind::versionControlCharacters, 0, {}, {}}; }

    Kind kind() const { return kind_; }
    /// The notes' length in characters (notesTooLong).
    std::int64_t count() const { return count_; }
    /// The refused version (versionNotNumeric) or build (buildInvalid, buildNotHigher).
    const std::string& text() const { return text_; }
    /// The highest build already in the feed (buildNotHigher).
    const std::string& highest() const { return highest_; }

    /// The sentence the user reads.
    std::string description() const { return message(); }

    friend bool operator==(const InputProblem& a, const InputProblem& b) {
        return a.kind_ == b.kind_ && a.count_ == b.count_ && a.text_ == b.text_ && a.highest_ == b.highest_;
    }

private:
    InputProblem(Kind kind, std::int64_t count, std::string text, std::string highest);

    Kind kind_;
    std::int64_t count_;
    std::string text_;
    std::string highest_;
};

} // namespace qm
