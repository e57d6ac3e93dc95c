#pragma once

#include <optional>
#include <utility>

namespace qm::fakes {

/// The error of type E that `f` throws; none when it returns. Any other exception passes through, so the test
/// reports it as it is.
template <class E, class F> std::optional<E> thrown(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace qm::fakes
