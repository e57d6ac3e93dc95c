/*
 * Matches UTF-8 subjects with ICU regular expressions. The constructor compiles the pattern once,
 * and copies of a Regex share the compiled form, which stays constant. Each matching call opens a
 * view on its subject, makes a matcher of its own with limits set, runs it, and checks ICU's
 * status before it trusts the result. Failures arrive as status codes and leave as RegexError
 * through one helper, while matches are turned into byte offsets and copied strings.
 */
#include "Platform/Text/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdint>

namespace qm {

namespace {

// Bounds on one match so a runaway pattern ends with an error instead of spinning or exhausting memory.
// The time limit counts ICU engine steps (roughly milliseconds each on current machines).
constexpr std::int32_t timeLimitSteps = 3000;
constexpr std::int32_t stackLimitBytes = 64 * 1024 * 1024;

// The two limit errors are tested first because U_FAILURE is true for them as well and would give
// the general message. The pattern serves only the message text.
void check(UErrorCode status, const std::string& pattern) {
    if (status == U_REGEX_TIME_OUT)
        throw RegexError("The regular expression \"" + pattern + "\" took too long to match.");
    if (status == U_REGEX_STACK_OVERFLOW)
        throw RegexError("The regular expression \"" + pattern + "\" needed too much memory to match.");
    if (U_FAILURE(status))
        throw RegexError("The regular expression \"" + pattern + "\" failed: " + u_errorName(status) + ".");
}

/// UText over UTF-8 text, so ICU's indexes are byte offsets into it.
struct Utf8Text {
    explicit Utf8Text(std::string_view s) {
        UErrorCode status = U_ZERO_ERROR;
        // Opens a view without copying the bytes, so the string behind `s` must outlive this
        // object. The null first argument makes ICU allocate the UText, which the destructor gives
        // back.
        text = utext_openUTF8(nullptr, s.data(), static_cast<std::int64_t>(s.size()), &status);
    }
    ~Utf8Text() { utext_close(text); }
    // A copy would close the same UText twice.
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;
    UText* text = nullptr;
};

} // namespace

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;

    /// A matcher over `subject`, which must outlive it.
    std::unique_ptr<icu::RegexMatcher> matcher(const Utf8Text& subject, const std::string& source) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(status));
        // Must come before the first use of the matcher: when creation fails there may be none to
        // call.
        check(status, source);
        // The matcher was made without input; this attaches the subject.
        m->reset(subject.text);
        m->setTimeLimit(timeLimitSteps, status);
        m->setStackLimit(stackLimitBytes, status);
        check(status, source);
        return m;
    }
};

namespace {

// Reads the match the matcher stands on, so it may be called only right after a successful find or
// lookingAt, and with the same subject the matcher was given.
Regex::Match currentMatch(const icu::RegexMatcher& m, std::string_view subject, const std::string& source) {
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match match;
    match.begin = static_cast<std::size_t>(m.start64(status));
    match.end = static_cast<std::size_t>(m.end64(status));
    // ICU's groupCount leaves out group 0, the whole match, hence the `<=`.
    for (std::int32_t g = 0; g <= m.groupCount(); ++g) {
        const std::int64_t b = m.start64(g, status);
        const std::int64_t e = m.end64(g, status);
        // A start of -1 marks a group that took no part: `(a)|(b)` on "b" gives "b", none, "b". A
        // group that matched nothing has equal offsets and gives an empty string instead.
        if (b < 0)
            match.groups.emplace_back(std::nullopt);
        else
            match.groups.emplace_back(
                std::string(subject.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b))));
    }
    // ICU calls do nothing once the status holds a failure, so one check covers the reads above.
    check(status, source);
    return match;
}

} // namespace

Regex::Regex(std::string_view pattern) : pattern_(pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    auto impl = std::make_shared<Impl>();
    impl->pattern.reset(icu::RegexPattern::compile(source, 0, parseError, status));
    if (U_FAILURE(status) || !impl->pattern)
        throw RegexError("The regular expression \"" + pattern_ + "\" is not valid (" + u_errorName(status) + ").");
    // Set only after a successful compile, so the matching methods can use it without a null test.
    impl_ = std::move(impl);
}

Regex::~Regex() = default;
// Declaring the copy operations keeps the compiler from adding moves: moving from a Regex copies
// it, and the source keeps its pattern.
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;

bool Regex::matchesWhole(std::string_view subject) const {
    const Utf8Text text(subject);
    auto m = impl_->matcher(text, pattern_);
    UErrorCode status = U_ZERO_ERROR;
    // The match has to reach the end of the subject: `a|ab` on "ab" succeeds through its second
    // alternative.
    const bool found = m->matches(status);
    check(status, pattern_);
    return found;
}

std::optional<Regex::Match> Regex::matchPrefix(std::string_view subject) const {
    const Utf8Text text(subject);
    auto m = impl_->matcher(text, pattern_);
    UErrorCode status = U_ZERO_ERROR;
    // Tied to the start but free at the end: `a|ab` on "ab" matches bytes 0 to 1.
    const bool found = m->lookingAt(status);
    check(status, pattern_);
    if (!found)
        return std::nullopt;
    return currentMatch(*m, subject, pattern_);
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t from) const {
    // An offset equal to the size is allowed, since an empty match can lie at the very end.
    if (from > subject.size())
        return std::nullopt;
    const Utf8Text text(subject);
    auto m = impl_->matcher(text, pattern_);
    UErrorCode status = U_ZERO_ERROR;
    // The whole subject stays in view, so this differs from searching a substring: `^b` on "ab"
    // from offset 1 finds nothing.
    const bool found = m->find(static_cast<std::int64_t>(from), status);
    check(status, pattern_);
    if (!found)
        return std::nullopt;
    return currentMatch(*m, subject, pattern_);
}

std::vector<Regex::Match> Regex::searchAll(std::string_view subject) const {
    const Utf8Text text(subject);
    auto m = impl_->matcher(text, pattern_);
    std::vector<Match> matches;
    UErrorCode status = U_ZERO_ERROR;
    // Each find goes on from the last match and steps ahead after an empty one, so the loop ends:
    // `a*` on "baa" gives 0–0, 1–3 and 3–3.
    while (m->find(status)) {
        check(status, pattern_);
        matches.push_back(currentMatch(*m, subject, pattern_));
    }
    // find returns false on an error too; without this check a timeout would pass for the end of
    // the matches.
    check(status, pattern_);
    return matches;
}

std::string Regex::replaceAll(std::string_view subject, std::string_view replacementTemplate) const {
    const Utf8Text text(subject);
    auto m = impl_->matcher(text, pattern_);
    UErrorCode status = U_ZERO_ERROR;
    const auto replacement = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacementTemplate.data(), static_cast<std::int32_t>(replacementTemplate.size())));
    const icu::UnicodeString result = m->replaceAll(replacement, status);
    // Tested before the general check so that the message names the replacement, not the pattern,
    // as the cause.
    if (status == U_REGEX_INVALID_CAPTURE_GROUP_NAME || status == U_INDEX_OUTOFBOUNDS_ERROR)
        throw RegexError("The replacement \"" + std::string(replacementTemplate) + "\" names a group that \"" +
                         pattern_ + "\" does not have.");
    check(status, pattern_);
    std::string out;
    result.toUTF8String(out);
    return out;
}

} // namespace qm
