/*
 * Works out how long the engine waits before a retry and between notary checks. The functions are
 * pure calculations on the struct's values, so a scaled copy behaves like the standard one at
 * another speed.
 */
#include "ReleaseCore/Engine/EngineTiming.hpp"

#include "ReleaseCore/Records/Constants.hpp"

#include <cmath>

namespace qm {

EngineTiming EngineTiming::standard() {
    // Filled by position, so the order must match the order of the fields.
    return EngineTiming{Constants::retryBase, Constants::retryCap,       Constants::retryAttempts,
                        Constants::pollFast,  Constants::pollFastWindow, Constants::pollSlow};
}

namespace {
EngineTiming::Duration scale(EngineTiming::Duration d, double factor) {
    return EngineTiming::Duration(std::llround(static_cast<double>(d.count()) * factor));
}
} // namespace

EngineTiming EngineTiming::scaled(double factor) const {
    return EngineTiming{scale(retryBase, factor), scale(retryCap, factor),       retryAttempts,
                        scale(pollFast, factor),  scale(pollFastWindow, factor), scale(pollSlow, factor)};
}

EngineTiming::Duration EngineTiming::retryDelay(std::int64_t attempt) const {
    // With a base of 5 s and a cap of 600 s, attempt 1 waits 5 s, attempt 7 waits 5 × 64 = 320 s,
    // and attempt 8 would wait 640 s and gets 600 s.
    std::int64_t exponent = attempt - 1 > 0 ? attempt - 1 : 0;
    // In double precision, so a huge attempt number gives infinity and is capped instead of overflowing.
    double product = static_cast<double>(retryBase.count()) * std::pow(2.0, static_cast<double>(exponent));
    if (product < static_cast<double>(retryCap.count()))
        return Duration(std::llround(product));
    return retryCap;
}

EngineTiming::Duration EngineTiming::pollInterval(double secondsSinceSubmission) const {
    // Cut to whole seconds: a window of 1.9 s counts as 1 s.
    auto window = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(pollFastWindow).count());
    return secondsSinceSubmission < window ? pollFast : pollSlow;
}

} // namespace qm
