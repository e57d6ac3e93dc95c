/*
 * Works out what a hosting setup has to do: which Cloudflare zone holds a host, which buckets
 * already serve the app's hosts, and from that whether to reuse a bucket, make one or move live
 * files. plan checks the host names, asks servingBuckets for a map from host to bucket, and picks
 * the case from how many buckets and hosts that map holds. zoneState answers a separate question,
 * which plan doesn't ask. Both read through host.
 */
#include "Cloudflare/CloudflareSetup.hpp"

#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/DomainName.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>

#include <set>

namespace qm {

CloudflareSetup::ZoneState CloudflareSetup::zoneState(const std::string& hostName, const std::string& account,
                                                      std::stop_token stop) const {
    // Points into zones, which must stay unchanged while best is in use; the result takes a copy
    // of the zone before the list goes away.
    const CloudflareZone* best = nullptr;
    const std::vector<CloudflareZone> zones = host->listZones(stop);
    for (const auto& zone : zones) {
        // A zone without an account ID is kept, since nothing says that it belongs to another
        // account.
        if (zone.accountID && *zone.accountID != account)
            continue;
        if (!zone.covers(hostName))
            continue;
        // The longest name wins: dl.feed.example.org is served by feed.example.org before example.org.
        if (best == nullptr || text::characterCount(zone.name) > text::characterCount(best->name))
            best = &zone;
    }
    if (best == nullptr)
        return ZoneState::missing();
    return best->isActive ? ZoneState::active(*best) : ZoneState::pending(*best);
}

std::map<std::string, std::string> CloudflareSetup::servingBuckets(const std::vector<std::string>& hosts,
                                                                   const std::string& account,
                                                                   std::stop_token stop) const {
    std::map<std::string, std::string> served;
    std::vector<std::string> buckets;
    try {
        buckets = host->listBuckets(account, stop);
    } catch (const CloudflareError& e) {
        if (e.kind() != CloudflareError::Kind::refused)
            throw;
        // The grant may not list buckets: look where a bucket named after each host would be.
        for (const auto& h : hosts) {
            const std::string candidate = bucketName(h);
            if (host->isDomainAttached(h, candidate, account, stop))
                served[h] = candidate;
        }
        return served;
    }
    for (const auto& bucket : buckets) {
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();
        // The match is exact. It works because plan lets only lower-case host names through and
        // LiveCloudflareClient lower-cases the domains.
        for (const auto& domain : host->listBucketDomains(bucket, account, stop))
            if (std::find(hosts.begin(), hosts.end(), domain) != hosts.end())
                served.emplace(domain, bucket); // the bucket listed first keeps the host
    }
    return served;
}

CloudflareSetup::Plan CloudflareSetup::plan(const CloudflareAppAddress& address, const std::string& account,
                                            std::stop_token stop) const {
    const std::vector<std::string> hostNames = address.location.hosts();
    if (hostNames.empty() ||
        std::any_of(hostNames.begin(), hostNames.end(), [](const auto& h) { return !isValidDomainName(h); }))
        throw CloudflareError::unreadableResponse("The address " + address.location.folder.text());

    const auto served = servingBuckets(hostNames, account, stop);
    std::set<std::string> buckets;
    for (const auto& [h, b] : served)
        buckets.insert(b);
    // Both counts matter. With two hosts of which only one is served, there is 1 bucket but 1 of 2
    // hosts, so the plan is blocked below instead of reusing the bucket.
    if (buckets.size() == 1 && served.size() == hostNames.size())
        return Plan::use(*buckets.begin());
    if (buckets.empty()) {
        // No bucket serves any of the hosts. A new bucket takes its name from the first host, and
        // movePlan is given the same name.
        const std::string name = bucketName(hostNames.front());
        if (auto move = movePlan(address, name, stop))
            return Plan::move(std::move(*move));
        return Plan::make(name);
    }
    std::string sentence = "Quillmark uploads an app to one bucket, but ";
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (i > 0)
            sentence += ", and ";
        const auto it = served.find(hostNames[i]);
        sentence += it != served.end() ? hostNames[i] + " is served by the bucket " + it->second
                                       : "no bucket serves " + hostNames[i];
    }
    throw CloudflareError::blocked(sentence +
                                   ". Attach both addresses to one bucket in Cloudflare, then click Try Again.");
}

} // namespace qm
