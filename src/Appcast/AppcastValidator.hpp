#pragma once

#include "Appcast/AppcastValidationError.hpp"
#include "Platform/Url/Url.hpp"

#include <set>
#include <string>
#include <string_view>

namespace qm {

/// Reads a feed the system has just written back with the same reader used for anyone's feed, and refuses
/// it unless it can be staged. Stateless; any thread may call it.
class AppcastValidator final {
public:
    /// Throws the first AppcastValidationError found: unreadable feed, a build listed twice, an incomplete or
    /// wrongly hosted item among `buildsToCheck`, or a newest build other than `expectedNewest`.
    static void validate(std::string_view feed, const std::set<std::string>& buildsToCheck, const Url& downloadPrefix,
                         const std::string& expectedNewest);
    static void validate(const Bytes& feed, const std::set<std::string>& buildsToCheck, const Url& downloadPrefix,
                         const std::string& expectedNewest);
};

} // namespace qm
