#pragma once

#include "Cloudflare/CloudflareAccount.hpp"
#include "Cloudflare/CloudflareZone.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of Cloudflare's API answers. Each takes the body as received and gives none when the answer can't be
// read: not JSON, not an object, a required member missing or null, or a listed member of another JSON type.
// Members not listed are ignored.
namespace qm::cloudflare_answers {

/// One entry of "errors".
struct Failure {
    std::optional<int> code;
    std::optional<std::string> message;
};

/// The "errors" of a failure answer; an unreadable body, or one without "errors", gives an empty list.
std::vector<Failure> failures(std::string_view body);

/// "result" as accounts (none when absent: an empty list).
std::optional<std::vector<CloudflareAccount>> accounts(std::string_view body);

/// One page of zones with the "total_pages" of "result_info".
struct ZonePage {
    std::vector<CloudflareZone> zones;
    bool hasResultInfo = false;
    std::optional<std::int64_t> totalPages;
};
std::optional<ZonePage> zonePage(std::string_view body);

/// One page of buckets with the cursor of "result_info".
struct BucketPage {
    std::vector<std::string> names;
    std::optional<std::string> cursor;
};
std::optional<BucketPage> bucketPage(std::string_view body);

/// The custom domains of a bucket: names as listed, with "enabled" when given.
struct Domain {
    std::string domain;
    std::optional<bool> enabled;
};
std::optional<std::vector<Domain>> customDomains(std::string_view body);

/// A permission group.
struct Group {
    std::string id;
    std::string name;
};
std::optional<std::vector<Group>> permissionGroups(std::string_view body);

/// A new API token; none also when "result" is absent.
struct MadeToken {
    std::string id;
    std::string value;
};
std::optional<MadeToken> madeToken(std::string_view body);

/// One page of the account's API tokens, by id and name (a listing never carries a token's value), with the
/// "total_pages" of "result_info" when given.
struct NamedToken {
    std::string id;
    std::string name;
};
struct TokenPage {
    std::vector<NamedToken> tokens;
    std::optional<std::int64_t> totalPages;
};
std::optional<TokenPage> tokenPage(std::string_view body);

} // namespace qm::cloudflare_answers
