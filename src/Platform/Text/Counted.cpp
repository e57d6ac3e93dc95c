/*
 * Joins a count to the word that agrees with it, chosen by one equality test, so 0 and -1 take
 * `many`.
 */
#include "Platform/Text/Counted.hpp"

namespace qm::text {

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + agreeing(count, one, many);
}

std::string agreeing(std::int64_t count, std::string_view one, std::string_view many) {
    return std::string(count == 1 ? one : many);
}

} // namespace qm::text
