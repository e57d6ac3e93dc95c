#include "Diagnostics/Redactor.hpp"

#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

namespace qm {
namespace {

constexpr std::string_view privateKeyPattern =
    R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)";
constexpr std::string_view authorizationPattern = R"((?im)^(authorization:\s*).*$)";

struct Secrets {
    std::mutex mutex;
    std::set<std::string> values;
};

Secrets& secrets() {
    static Secrets instance;
    return instance;
}

bool isSecretFlag(std::string_view argument) {
    return std::find(Redactor::secretFlags.begin(), Redactor::secretFlags.end(), argument) !=
           Redactor::secretFlags.end();
}

bool containsCaseInsensitive(std::string_view text, std::string_view lowerNeedle) {
    auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    return it != text.end();
}

std::string replacePattern(std::string text, std::string_view pattern, std::string_view replacement) {
    // A pattern that can't be compiled or run leaves its step out; redaction itself never fails.
    try {
        return Regex(pattern).replaceAll(text, replacement);
    } catch (const std::exception&) {
        return text;
    }
}

/// Every occurrence of every secret in the text, overlapping ones included, as sorted [begin, end) ranges with
/// overlapping and touching ranges merged, so each merged range is replaced once and no part of any secret
/// stays visible, whichever way two secrets overlap.
std::vector<std::pair<std::size_t, std::size_t>> secretRanges(std::string_view text,
                                                              const std::vector<std::string>& secrets) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const auto& secret : secrets) {
        if (secret.empty() || secret.size() > text.size())
            continue;
        const std::boyer_moore_horspool_searcher searcher(secret.begin(), secret.end());
        auto from = text.begin();
        for (;;) {
            const auto found = std::search(from, text.end(), searcher);
            if (found == text.end())
                break;
            const auto begin = static_cast<std::size_t>(found - text.begin());
            ranges.emplace_back(begin, begin + secret.size());
            // One step on, not past the match: a later occurrence may start inside this one.
            from = found + 1;
        }
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

} // namespace

void Redactor::registerSecret(std::string_view secret) {
    std::string trimmed;
    try {
        trimmed = text::trimmed(secret);
        if (text::characterCount(trimmed) < minimumSecretCharacters)
            return;
    } catch (const std::exception&) {
        return;
    }
    auto& shared = secrets();
    std::lock_guard lock(shared.mutex);
    shared.values.insert(std::move(trimmed));
}

std::string Redactor::redact(std::string_view input) {
    // The pattern steps copy the text only when their trigger is in it; otherwise the input is read in place.
    std::string patterned;
    std::string_view text = input;
    if (text.find("PRIVATE KEY-----") != std::string_view::npos) {
        patterned = replacePattern(std::string(text), privateKeyPattern, placeholder);
        text = patterned;
    }
    if (containsCaseInsensitive(text, "authorization:")) {
        patterned = replacePattern(std::string(text), authorizationPattern, "$1" + std::string(placeholder));
        text = patterned;
    }

    std::vector<std::string> copy;
    {
        auto& shared = secrets();
        std::lock_guard lock(shared.mutex);
        copy.assign(shared.values.begin(), shared.values.end());
    }
    const auto ranges = secretRanges(text, copy);
    if (ranges.empty())
        return std::string(text);
    // One pass over the text: each kept piece and each placeholder is appended once.
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const auto& [begin, end] : ranges) {
        out.append(text.substr(at, begin - at));
        out.append(placeholder);
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

std::vector<std::string> Redactor::redact(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    out.reserve(arguments.size());
    bool hideNext = false;
    for (const auto& argument : arguments) {
        if (hideNext) {
            out.emplace_back(placeholder);
            hideNext = false;
            continue;
        }
        auto equals = argument.find('=');
        if (equals != std::string::npos && isSecretFlag(std::string_view(argument).substr(0, equals))) {
            out.push_back(argument.substr(0, equals + 1) + std::string(placeholder));
            continue;
        }
        out.push_back(redact(std::string_view(argument)));
        hideNext = isSecretFlag(argument);
    }
    return out;
}

} // namespace qm
