#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Rules on build numbers (the value an app carries as its bundle version).
namespace qm::BuildNumber {

/// The highest build by the version comparator, the element itself; of builds that rank the same, the earliest.
/// Builds that are not valid build numbers take part like any other.
std::optional<std::string> highest(const std::vector<std::string>& builds);

/// The whole text matches the build-number pattern; nothing is trimmed.
bool isValid(std::string_view build);

/// The integer groups of a valid build number ("2024.01.7" gives 2024, 1, 7).
std::optional<std::vector<std::int64_t>> components(std::string_view build);

/// Position by position, a missing position counting as 0 (so 1.2 equals 1.2.0 here).
int compareComponents(const std::vector<std::int64_t>& first, const std::vector<std::int64_t>& second);

/// The build to suggest above every build already in the feed; "1" for none. A suggestion always passes
/// `isValid`: none when the bump would not (after "999999999", or a top build whose number is too long).
std::optional<std::string> next(const std::vector<std::string>& after);

} // namespace qm::BuildNumber
