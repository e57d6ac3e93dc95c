#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Counts in user texts: plain digits, and words that agree with the count, singular only for exactly 1.
namespace qm::text {

/// The count in plain digits, a space and the noun: "1 file", "0 files", "12 files".
std::string counted(std::int64_t count, std::string_view one, std::string_view many);
/// `one` for a count of exactly 1, `many` for any other: a word that agrees with a count ("goes", "go").
std::string agreeing(std::int64_t count, std::string_view one, std::string_view many);

} // namespace qm::text
