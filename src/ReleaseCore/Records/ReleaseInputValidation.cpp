/*
 * Cleans and checks the notes, version and build number a user enters for a release. Notes and
 * version come back cleaned, and the caller must go on with that result rather than the raw input;
 * build only accepts or throws. The order of the checks decides which problem is reported when
 * several apply.
 */
#include "ReleaseCore/Records/ReleaseInputValidation.hpp"

#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/BuildNumber.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/VersionSuggester.hpp"

namespace qm::ReleaseInputValidation {

namespace {

std::string unifiedLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        // Each carriage return gives one line feed, and a line feed right after it is skipped:
        // "a\r\nb\rc" becomes "a\nb\nc".
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

std::string withoutTabsAndLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n')
            out += c;
    return out;
}

} // namespace

std::string notes(std::string_view notes) {
    // Line ends are unified before counting, so a Windows line end costs one character, and before
    // the control check, which would otherwise meet the carriage returns.
    std::string cleaned = text::trimmed(unifiedLineEnds(notes));
    const auto count = static_cast<std::int64_t>(text::characterCount(cleaned));
    if (count > Constants::maxNotesLength)
        throw InputProblem::notesTooLong(count);
    // Tabs and line feeds are the only control characters notes may keep.
    if (text::hasControlCharacter(withoutTabsAndLineFeeds(cleaned)))
        throw InputProblem::notesControlCharacters();
    return cleaned;
}

std::string version(std::string_view version) {
    std::string trimmed = text::trimmed(version);
    if (trimmed.empty())
        throw InputProblem::versionEmpty();
    if (static_cast<std::int64_t>(text::characterCount(trimmed)) > Constants::maxVersionLength)
        throw InputProblem::versionTooLong();
    if (text::hasControlCharacter(trimmed))
        throw InputProblem::versionControlCharacters();
    if (!VersionSuggester::isNumeric(trimmed))
        throw InputProblem::versionNotNumeric(trimmed);
    return trimmed;
}

void build(std::string_view build, const std::vector<std::string>& existing) {
    if (!BuildNumber::isValid(build))
        throw InputProblem::buildInvalid(std::string(build));
    // With no highest build to beat, any valid number is accepted.
    const auto highest = BuildNumber::highest(existing);
    if (!highest)
        return;
    // Only a result of 1 passes, so an equal build is refused too: after "41", "41" throws and
    // "42" is accepted.
    if (SparkleVersionComparator::compare(build, *highest) != 1)
        throw InputProblem::buildNotHigher(std::string(build), *highest);
}

} // namespace qm::ReleaseInputValidation
