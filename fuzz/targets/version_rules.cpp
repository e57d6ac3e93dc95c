// Versions and build numbers from feeds, projects and the user: the comparator must stay a strict weak order on
// whatever it sees, and the build-number rules must never crash or suggest a build their own check refuses.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Records/BuildNumber.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/VersionSuggester.hpp"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

/// A suggested build always passes the build-number check (a suggestion may also be none).
template <class Suggestion> void checkSuggestion(const Suggestion& next) {
    if constexpr (std::is_same_v<Suggestion, std::string>) {
        if (!next.empty() && !qm::BuildNumber::isValid(next))
            fail("the next build fails the build-number check");
    } else {
        if (next && !qm::BuildNumber::isValid(*next))
            fail("the next build fails the build-number check");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    if (parts.size() > 8)
        parts.resize(8);
    for (const auto& a : parts) {
        if (qm::SparkleVersionComparator::compare(a, a) != 0)
            fail("a version differs from itself");
        for (const auto& b : parts) {
            const int ab = sign(qm::SparkleVersionComparator::compare(a, b));
            if (ab != -sign(qm::SparkleVersionComparator::compare(b, a)))
                fail("the comparator is not antisymmetric");
            for (const auto& c : parts) {
                const int bc = sign(qm::SparkleVersionComparator::compare(b, c));
                const int ac = sign(qm::SparkleVersionComparator::compare(a, c));
                if (ab <= 0 && bc <= 0 && ac > 0)
                    fail("the comparator is not transitive");
            }
        }
        (void)qm::BuildNumber::isValid(a);
        (void)qm::BuildNumber::components(a);
        for (const auto bump : qm::allVersionBumps) {
            const auto bumped = qm::VersionSuggester::bump(a, bump);
            if (bumped && qm::SparkleVersionComparator::compare(*bumped, a) <= 0)
                fail("a bumped version is not newer");
        }
        (void)qm::VersionSuggester::numericPrefix(a);
        (void)qm::VersionSuggester::suggestion(a, parts.front());
    }
    (void)qm::BuildNumber::highest(parts);
    checkSuggestion(qm::BuildNumber::next(parts));
    return 0;
}
