#include "Diagnostics/Redactor.hpp"

#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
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

void replaceAll(std::string& text, std::string_view needle, std::string_view replacement) {
    std::size_t at = 0;
    while ((at = text.find(needle, at)) != std::string::npos) {
        text.replace(at, needle.size(), replacement);
        at += replacement.size();
    }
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
    std::string text(input);
    if (text.find("PRIVATE KEY-----") != std::string::npos)
        text = replacePattern(std::move(text), privateKeyPattern, placeholder);
    if (containsCaseInsensitive(text, "authorization:"))
        text = replacePattern(std::move(text), authorizationPattern, "$1" + std::string(placeholder));

    std::vector<std::string> copy;
    {
        auto& shared = secrets();
        std::lock_guard lock(shared.mutex);
        copy.assign(shared.values.begin(), shared.values.end());
    }
    // Longest first, so a secret that contains another is never partly left visible.
    std::stable_sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& secret : copy)
        replaceAll(text, secret, placeholder);
    return text;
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
