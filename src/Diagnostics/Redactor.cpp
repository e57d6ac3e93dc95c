#include "Diagnostics/Redactor.hpp"

#include "Diagnostics/SecretSearch.hpp"

#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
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
    /// Made again at each new secret, so a redaction only takes a reference to the current one.
    std::shared_ptr<const SecretSearch> search = std::make_shared<const SecretSearch>(std::vector<std::string>{});
};

Secrets& secrets() {
    static Secrets instance;
    return instance;
}

std::shared_ptr<const SecretSearch> currentSearch() {
    auto& shared = secrets();
    std::lock_guard lock(shared.mutex);
    return shared.search;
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

bool containsPrivateKeyLine(std::string_view text) {
    // Looked for from each "-", rarer in most text than the "P" a plain find stops at.
    constexpr std::string_view trigger = "PRIVATE KEY-----";
    constexpr std::size_t head = trigger.find('-');
    for (std::size_t at = text.find('-', head); at != std::string_view::npos; at = text.find('-', at + 1))
        if (text.substr(at - head, trigger.size()) == trigger)
            return true;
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
    if (shared.values.insert(std::move(trimmed)).second)
        shared.search =
            std::make_shared<const SecretSearch>(std::vector<std::string>(shared.values.begin(), shared.values.end()));
}

namespace {

/// The text with its private-key blocks and authorization values replaced, in `patterned` when that changed
/// it; read in place otherwise. The steps copy the text only when their trigger is in it.
std::string_view withPatternsReplaced(std::string_view text, std::string& patterned) {
    if (containsPrivateKeyLine(text)) {
        patterned = replacePattern(std::string(text), privateKeyPattern, Redactor::placeholder);
        text = patterned;
    }
    if (containsCaseInsensitive(text, "authorization:")) {
        patterned = replacePattern(std::string(text), authorizationPattern, "$1" + std::string(Redactor::placeholder));
        text = patterned;
    }
    return text;
}

} // namespace

std::string Redactor::redact(std::string_view input) {
    std::string patterned;
    const std::string_view text = withPatternsReplaced(input, patterned);
    const auto ranges = currentSearch()->ranges(text);
    if (ranges.empty())
        return std::string(text);
    // One pass over the text into a result of exactly its final size: each kept piece and each placeholder is
    // appended once.
    std::size_t size = text.size();
    for (const auto& [begin, end] : ranges)
        size = size - (end - begin) + placeholder.size();
    std::string out;
    out.reserve(size);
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

void Redactor::redact(std::string_view input, const std::function<void(std::string_view)>& write) {
    std::string patterned;
    const std::string_view text = withPatternsReplaced(input, patterned);
    std::size_t at = 0;
    for (const auto& [begin, end] : currentSearch()->ranges(text)) {
        write(text.substr(at, begin - at));
        write(placeholder);
        at = end;
    }
    write(text.substr(at));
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
