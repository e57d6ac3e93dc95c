#pragma once

#include "Platform/Core/Error.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class RegexError final : public Error {
public:
    using Error::Error;
};

/// A regular expression on ICU's engine (never std::regex). Patterns may start with (?i) or (?m).
/// Offsets are byte offsets into the UTF-8 subject. Immutable and safe to share across threads.
class Regex final {
public:
    struct Match {
        std::size_t begin = 0; ///< byte offset of the whole match
        std::size_t end = 0;
        std::vector<std::optional<std::string>> groups; ///< groups[0] is the whole match; unmatched groups are none
    };

    /// Throws RegexError when the pattern is invalid.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(const Regex&);
    Regex& operator=(const Regex&);

    /// The whole subject matches.
    bool matchesWhole(std::string_view subject) const;
    /// A match starts at the beginning of the subject.
    std::optional<Match> matchPrefix(std::string_view subject) const;
    /// The first match at or after byte offset `from`.
    std::optional<Match> search(std::string_view subject, std::size_t from = 0) const;
    std::vector<Match> searchAll(std::string_view subject) const;
    /// Replaces every match; the template may name groups as $1 … $9.
    std::string replaceAll(std::string_view subject, std::string_view replacementTemplate) const;

    const std::string& pattern() const { return pattern_; }

private:
    struct Impl;
    std::string pattern_;
    std::shared_ptr<const Impl> impl_;
};

} // namespace qm
