/*
 * Builds the sentence for each kind of refused input and hands it to the Error base while the
 * problem is constructed. The header's factories choose the kind and fill in the values its
 * sentence uses; the rest stay 0 or empty.
 */
#include "ReleaseCore/Records/InputProblem.hpp"

#include "ReleaseCore/Records/Constants.hpp"

#include <utility>

namespace qm {

namespace {

std::string describe(InputProblem::Kind kind, std::int64_t count, const std::string& text, const std::string& highest) {
    using K = InputProblem::Kind;
    switch (kind) {
    case K::notesTooLong:
        return "The notes are " + std::to_string(count) + " characters; the limit is " +
               std::to_string(Constants::maxNotesLength) + ".";
    case K::versionNotNumeric:
        return "Version " + text +
               " has more than numbers. Use numbers and dots only, like 1.2.3; the build tells releases apart.";
    case K::buildInvalid:
        return "Build " + text + " isn't a valid build number.";
    // buildNotHigher("41", "42") reads "Build 41 isn't higher than build 42, already in the feed."
    case K::buildNotHigher:
        return "Build " + text + " isn't higher than build " + highest + ", already in the feed.";
    case K::notesControlCharacters:
        return "The notes contain characters Sparkle can't show.";
    case K::versionEmpty:
        return "The version can't be empty.";
    case K::versionTooLong:
        return "The version is longer than " + std::to_string(Constants::maxVersionLength) + " characters.";
    case K::versionControlCharacters:
        return "The version contains characters that aren't allowed.";
    }
    return {};
}

} // namespace

// The Error base is initialized before the members, so describe reads text and highest before they
// are moved from.
InputProblem::InputProblem(Kind kind, std::int64_t count, std::string text, std::string highest)
    : Error(describe(kind, count, text, highest)), kind_(kind), count_(count), text_(std::move(text)),
      highest_(std::move(highest)) {}

} // namespace qm
