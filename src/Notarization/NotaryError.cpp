#include "Notarization/NotaryError.hpp"

#include "Platform/Text/Text.hpp"

#include <array>
#include <string_view>

namespace qm {
namespace {

constexpr std::array<std::string_view, 5> credentialWords{"no keychain password item found", "unable to authenticate",
                                                          "http status code: 401", "invalid credentials",
                                                          "not authorized"};
constexpr std::array<std::string_view, 6> transientWords{
    "network", "timed out", "offline", "http status code: 5", "could not connect", "connection"};

template <std::size_t N> bool containsAny(const std::string& text, const std::array<std::string_view, N>& words) {
    for (auto w : words)
        if (text.find(w) != std::string::npos)
            return true;
    return false;
}

} // namespace

NotaryError NotaryError::classify(const ToolOutput& output) {
    std::string text = output.combinedText();
    const std::string lower = text::lowercased(text);
    if (containsAny(lower, credentialWords))
        return NotaryError(Kind::credentials, std::move(text));
    if (output.timedOut || containsAny(lower, transientWords))
        return NotaryError(Kind::transient, std::move(text));
    return NotaryError(Kind::other, std::move(text));
}

} // namespace qm
