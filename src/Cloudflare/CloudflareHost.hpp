#pragma once

#include "Cloudflare/CloudflareAccount.hpp"
#include "Cloudflare/CloudflareKey.hpp"
#include "Cloudflare/CloudflareZone.hpp"

#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// One signed-in Cloudflare account. Blocking and thread-safe. Every operation but deleteUploadKey and
/// addressAnswers fails only with CloudflareError; none retries.
class CloudflareHost {
public:
    virtual ~CloudflareHost() = default;

    /// The accounts the grant can use.
    virtual std::vector<CloudflareAccount> listAccounts(std::stop_token stop) = 0;
    /// Every zone the grant can see, in every account.
    virtual std::vector<CloudflareZone> listZones(std::stop_token stop) = 0;
    /// Afterwards a bucket of that name exists in the account; one that already exists counts as success.
    virtual void makeBucket(const std::string& name, const std::string& account, std::stop_token stop) = 0;
    /// The names of the account's buckets.
    virtual std::vector<std::string> listBuckets(const std::string& account, std::stop_token stop) = 0;
    /// The enabled custom domains of the bucket, lower-cased.
    virtual std::vector<std::string> listBucketDomains(const std::string& bucket, const std::string& account,
                                                       std::stop_token stop) = 0;
    /// Whether the domain is attached to the bucket; fails when Cloudflare can't be reached or rejects the
    /// sign-in or the request, while every other answer counts as not attached.
    virtual bool isDomainAttached(const std::string& domain, const std::string& bucket, const std::string& account,
                                  std::stop_token stop) = 0;
    /// Makes the domain an enabled custom domain of the bucket, served through the zone.
    virtual void attachDomain(const std::string& domain, const std::string& zoneID, const std::string& bucket,
                              const std::string& account, std::stop_token stop) = 0;
    /// A new API token called `name` that may write objects into that one bucket and nothing else.
    virtual CloudflareKey makeUploadKey(const std::string& name, const std::string& bucket, const std::string& account,
                                        std::stop_token stop) = 0;
    /// Best effort: a failure is logged, never reported.
    virtual void deleteUploadKey(const std::string& id, const std::string& account, std::stop_token stop) = 0;
    /// True when anything answers HTTPS at the domain's root; false for a name that isn't a valid domain name.
    /// Never fails.
    virtual bool addressAnswers(const std::string& domain, std::stop_token stop) = 0;
};

} // namespace qm
