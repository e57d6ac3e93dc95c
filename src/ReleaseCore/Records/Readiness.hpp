#pragma once

#include "Platform/Json/Json.hpp"

#include <string>
#include <utility>

namespace qm {

/// Whether a project can be released.
struct Readiness {
    enum class Case { ready, needsSetup, unsupported };

    Case kind = Case::ready;
    std::string reason; ///< the user's sentence; only for unsupported

    static Readiness ready() { return {}; }
    static Readiness needsSetup() { return {Case::needsSetup, {}}; }
    static Readiness unsupported(std::string reason) { return {Case::unsupported, std::move(reason)}; }

    bool isReady() const { return kind == Case::ready; }

    bool operator==(const Readiness&) const = default;
};

namespace json {
template <> struct Codec<Readiness> {
    static Json encode(const Readiness& value);
    static Readiness decode(const Json& json);
};
} // namespace json

} // namespace qm
