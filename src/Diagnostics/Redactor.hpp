#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Removes secrets from every text that leaves a component: private-key blocks, the value of
/// "authorization:" header lines, every registered secret, and in command lines the value after a
/// password-like option. The set of registered secrets is process-wide and only grows.
class Redactor final {
public:
    Redactor() = delete;

    /// What stands in place of a removed secret: U+2039, "redacted", U+203A.
    static constexpr std::string_view placeholder = "\u2039redacted\u203A";
    /// Options whose value is hidden in command lines (exact, case-sensitive).
    static constexpr std::array<std::string_view, 5> secretFlags{"--password", "-s", "--secret", "--private-key",
                                                                 "--apple-password"};
    /// Fewer user-perceived characters than this, after trimming, is not taken as a secret.
    static constexpr std::size_t minimumSecretCharacters = 8;

    /// Adds a secret, trimmed of white space and line breaks; a value shorter than 8 characters is ignored.
    /// Safe from any thread.
    static void registerSecret(std::string_view secret);

    /// Replaces private-key blocks, the rest of lines that begin with "authorization:" (any letter case)
    /// and every registered secret with the placeholder. Every occurrence of every secret is found in the text
    /// first; overlapping or touching occurrences become one placeholder, so no part of a secret stays visible.
    /// Never fails.
    static std::string redact(std::string_view text);
    /// The same result handed to `write` in pieces, in order, without building it: for texts too large to
    /// hold twice. Each piece holds only during its call.
    static void redact(std::string_view text, const std::function<void(std::string_view)>& write);

    /// The same for a command line, element by element, also hiding the value after one of `secretFlags`
    /// (as the next argument, or in the form option=value). Same length and order as the input.
    static std::vector<std::string> redact(const std::vector<std::string>& arguments);
};

} // namespace qm
