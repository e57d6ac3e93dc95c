/*
 * Checks a domain name in one pass, label by label, and gives up at the first label that breaks a
 * rule.
 */
#include "Cloudflare/DomainName.hpp"

#include <algorithm>

namespace qm {

namespace {

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

bool isValidDomainName(std::string_view name) {
    std::size_t labels = 0;
    std::size_t start = 0;
    while (true) {
        // The last label has no dot after it, so it ends with the text. A trailing dot, as in
        // "example.org.", leaves an empty label and fails.
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, end - start);
        if (label.empty() || !isLetterOrDigit(label.front()) || !isLetterOrDigit(label.back()))
            return false;
        for (char c : label)
            if (!isLetterOrDigit(c) && c != '-')
                return false;
        ++labels;
        if (end == name.size())
            break;
        start = end + 1;
    }
    return labels >= 2;
}

} // namespace qm
