/*
 * Supplies the small calculations behind the setup's records: reading a step back from its number,
 * listing a plan's steps and bucket by the variant it holds, adding up a move's file lengths and
 * turning free text into a bucket name.
 */
#include "Cloudflare/CloudflareSetupRecords.hpp"

#include "Platform/Text/Text.hpp"

#include <limits>

namespace qm {

std::optional<CloudflareSetupStep> cloudflareSetupStep(int rawValue) {
    if (rawValue < 0 || rawValue > 5)
        return std::nullopt;
    return static_cast<CloudflareSetupStep>(rawValue);
}

std::vector<CloudflareSetupStep> CloudflareSetupPlan::steps() const {
    using S = CloudflareSetupStep;
    // Keep these orders in step with the reports that CloudflareSetup::run and make send.
    if (std::holds_alternative<Use>(value))
        return {S::key};
    if (std::holds_alternative<Make>(value))
        return {S::bucket, S::domain, S::address, S::key};
    // The move needs the key before the upload.
    return {S::download, S::bucket, S::key, S::upload, S::domain, S::address};
}

const std::string& CloudflareSetupPlan::bucket() const {
    if (const auto* u = std::get_if<Use>(&value))
        return u->bucket;
    if (const auto* m = std::get_if<Make>(&value))
        return m->bucket;
    return std::get<CloudflareMovePlan>(value).bucket;
}

std::int64_t CloudflareMovePlan::totalLength() const {
    // Lengths come from someone's feed: the sum saturates rather than overflows.
    std::int64_t total = 0;
    for (const auto& f : files) {
        const std::int64_t length = f.length.value_or(0);
        // Compares by subtraction, as the addition itself would overflow: with total at the
        // maximum less 5 and a length of 10, the maximum is returned. A file without a length
        // counts as 0.
        if (length > 0 && total > std::numeric_limits<std::int64_t>::max() - length)
            return std::numeric_limits<std::int64_t>::max();
        total += length;
    }
    return total;
}

std::string cloudflareBucketName(std::string_view name) {
    std::string out;
    // Goes by character, not by byte, so a letter of two bytes gives one "-". "My App 2!" becomes
    // "my-app-2-" and, once trimmed, "my-app-2".
    for (const std::string& c : text::characters(text::lowercased(name))) {
        const bool keep = c.size() == 1 && ((c[0] >= 'a' && c[0] <= 'z') || (c[0] >= '0' && c[0] <= '9'));
        out += keep ? c[0] : '-';
        if (out.size() == 63)
            break;
    }
    const auto begin = out.find_first_not_of('-');
    if (begin == std::string::npos)
        return {};
    return out.substr(begin, out.find_last_not_of('-') - begin + 1);
}

} // namespace qm
