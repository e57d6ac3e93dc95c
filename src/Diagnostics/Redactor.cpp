#include "Diagnostics/Redactor.hpp"

#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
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
    // The needle ends with ":", rare in most text: each ":" is found at memory speed and the letters before it
    // are compared only there.
    const char last = lowerNeedle.back();
    const std::size_t head = lowerNeedle.size() - 1;
    for (std::size_t at = text.find(last, head); at != std::string_view::npos; at = text.find(last, at + 1)) {
        const auto candidate = text.substr(at - head, head);
        if (std::equal(candidate.begin(), candidate.end(), lowerNeedle.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            }))
            return true;
    }
    return false;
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

/// A result of many megabytes (a whole log file) is written once from end to end; in 2 MiB pages the system
/// maps it with a few hundred faults instead of one per 4 KiB, which otherwise cost more than the copying.
void adviseLargePages(std::string& out) {
    constexpr std::size_t large = std::size_t{2} << 20;
    if (out.capacity() < 4 * large)
        return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(out.data()) + large - 1) & ~(large - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(out.data()) + out.capacity()) & ~(large - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
    adviseLargePages(out);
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
