#include "Diagnostics/SecretSearch.hpp"

#include <algorithm>
#include <cstring>

namespace qm {

SecretSearch::SecretSearch(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {
    std::erase_if(secrets_, [](const std::string& s) { return s.empty(); });
    if (secrets_.empty())
        return;
    window_ = std::min_element(secrets_.begin(), secrets_.end(), [](const auto& a, const auto& b) {
                  return a.size() < b.size();
              })->size();
    // A pair can also straddle an occurrence's first byte, so no move goes past window - 1; a shorter move
    // than allowed is always safe, hence the cap that keeps the table small.
    shiftAfterCheck_.assign(65536,
                            static_cast<std::uint8_t>(std::min<std::size_t>(window_ > 1 ? window_ - 1 : 1, 255)));
    for (std::size_t s = 0; s < secrets_.size(); ++s) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(secrets_[s].data());
        // The pair ending at position j of a window (but the last) lets the window move so that it lines up there.
        for (std::size_t j = 1; j + 1 < window_; ++j) {
            auto& shift = shiftAfterCheck_[pair(bytes[j - 1], bytes[j])];
            shift = static_cast<std::uint8_t>(std::min<std::size_t>(shift, window_ - 1 - j));
        }
        endingWith_[bytes[window_ - 1]].push_back(s);
    }
    shift_ = shiftAfterCheck_;
    if (window_ > 1)
        for (const auto& secret : secrets_)
            shift_[pair(static_cast<unsigned char>(secret[window_ - 2]),
                        static_cast<unsigned char>(secret[window_ - 1]))] = 0;
}

std::vector<std::pair<std::size_t, std::size_t>> SecretSearch::ranges(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    if (secrets_.empty() || text.size() < window_)
        return merged;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Windows are looked at in order, so ranges arrive sorted by their beginning and merge as they come.
    const auto check = [&](std::size_t at) {
        for (const std::size_t s : endingWith_[bytes[at + window_ - 1]]) {
            const std::string& secret = secrets_[s];
            if (secret.size() > text.size() - at || std::memcmp(bytes + at, secret.data(), secret.size()) != 0)
                continue;
            const std::size_t stop = at + secret.size();
            if (!merged.empty() && at <= merged.back().second)
                merged.back().second = std::max(merged.back().second, stop);
            else
                merged.emplace_back(at, stop);
        }
    };
    const std::size_t last = text.size() - window_;
    if (window_ == 1) {
        for (std::size_t at = 0; at <= last; ++at)
            check(at);
        return merged;
    }
    for (std::size_t at = 0; at <= last;) {
        const std::size_t end = pair(bytes[at + window_ - 2], bytes[at + window_ - 1]);
        if (const std::uint8_t shift = shift_[end]; shift != 0) {
            at += shift;
            continue;
        }
        check(at);
        at += shiftAfterCheck_[end];
    }
    return merged;
}

} // namespace qm
