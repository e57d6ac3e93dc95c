/*
 * Speaks to Cloudflare's REST API with the access token of a sign-in grant and turns the answers
 * into values or a CloudflareError. The API calls go through request, which sends the token and
 * hands back status and body without judging them. The calling method decides which statuses count
 * as success, lets cloudflare_answers read the body, and gets the error for a failed status from
 * makeError. Long lists are read page by page up to a limit. addressAnswers is the exception: it
 * probes the app's own host straight through the transport, without the token.
 */
#include "Cloudflare/LiveCloudflareClient.hpp"
#include "Cloudflare/PercentEncoding.hpp"

#include "Cloudflare/CloudflareAnswers.hpp"
#include "Cloudflare/DomainName.hpp"
#include "Diagnostics/Redactor.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <map>

namespace qm {

namespace answers = cloudflare_answers;

namespace {

// Only a view of the body's bytes: the Reply must outlive it, which is why callers keep the reply
// in a local variable.
std::string_view bodyText(const Bytes& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// Compared exactly with the names in Cloudflare's list of permission groups; without a match
// makeUploadKey throws permissionMissing.
constexpr std::string_view uploadPermission = "Workers R2 Storage Bucket Item Write";
constexpr auto replaced = json::Json::error_handler_t::replace;

} // namespace

// Has no slash at its end, because the paths given to request begin with one.
const Url& LiveCloudflareClient::defaultBase() {
    static const Url base = *Url::parse("https://api.cloudflare.com/client/v4");
    return base;
}

const DiagnosticLog& LiveCloudflareClient::processLog() {
    static const DiagnosticLog log("cloudflare");
    return log;
}

LiveCloudflareClient::LiveCloudflareClient(CloudflareGrant grant, std::shared_ptr<HTTPTransport> transport, Url base,
                                           Now now, DiagnosticLog log)
    : grant_(std::move(grant)), transport_(std::move(transport)), base_(std::move(base)), now_(std::move(now)),
      log_(std::move(log)) {}

// Escapes a value so that it stays one part of the path: a "/" in a name becomes "%2F" and can't
// start a new segment. listBuckets uses it for the cursor in the query too.
std::string LiveCloudflareClient::pathSegment(std::string_view s) {
    return percentEncodeUnreserved(s);
}

// Joins base, path and query as they are, so callers must escape their values first: "/zones" with
// "per_page=50&page=2" ends in "/zones?per_page=50&page=2". Any HTTP status is returned as a
// normal reply; an exception means that the request wasn't sent or that no answer came.
LiveCloudflareClient::Reply LiveCloudflareClient::request(std::string_view method, std::string_view path,
                                                          std::optional<std::string_view> query,
                                                          const std::optional<json::Json>& body,
                                                          std::stop_token stop) const {
    // A grant that expires at this very moment counts as expired too, and nothing is sent.
    if (!(grant_.expires() > now_()))
        throw CloudflareError::signInExpired();
    std::string address = base_.text() + std::string(path);
    if (query)
        address += "?" + std::string(*query);
    const auto url = Url::parse(address);
    if (!url)
        throw CloudflareError::unreadableResponse("The address of " + std::string(path));
    HTTPRequest req(*url, std::string(method));
    req.timeout = std::chrono::seconds(60);
    req.setHeader("Authorization", "Bearer " + grant_.accessToken());
    HTTPBody payload = HTTPBody::none();
    if (body) {
        req.setHeader("Content-Type", "application/json");
        // Names typed by the user may hold invalid UTF-8: it goes as U+FFFD rather than failing the request.
        const std::string encoded = body->dump(-1, ' ', false, replaced);
        payload = HTTPBody::data(Bytes(encoded.begin(), encoded.end()));
    }
    // Transport errors get the kind network, and makeUploadKey relies on that: it reads this kind
    // as a create request whose answer was lost.
    try {
        auto answer = transport_->send(req, payload, {}, stop);
        return {answer.response.statusCode, std::move(answer.body)};
    } catch (const Error& e) {
        throw CloudflareError::network(e.what());
    }
}

// Picks the error for a failed reply, and the order of the tests matters. A 403 that carries code
// 10042 becomes r2Off, not refused, so the user learns that R2 is switched off. Several messages
// are joined, "A" and "B" giving "A; B"; without a message the status has to speak for itself.
CloudflareError LiveCloudflareClient::makeError(int status, std::string_view body) {
    const auto failures = answers::failures(body);
    std::string joined;
    bool r2Code = false;
    for (const auto& f : failures) {
        if (f.code == 10042)
            r2Code = true;
        if (f.message) {
            if (!joined.empty())
                joined += "; ";
            joined += *f.message;
        }
    }
    if (r2Code || text::lowercased(joined).find("enable r2") != std::string::npos)
        return CloudflareError::r2Off();
    // servingBuckets looks for this kind when the grant may not list buckets, and then tries the
    // buckets named after the hosts.
    if (status == 403)
        return CloudflareError::refused(joined.empty() ? "HTTP 403" : joined);
    if (status == 401)
        return CloudflareError::signInExpired();
    if (!joined.empty())
        return CloudflareError::service(status, joined);
    return CloudflareError::service(status, std::string(http::reasonPhrase(status)));
}

std::vector<CloudflareAccount> LiveCloudflareClient::listAccounts(std::stop_token stop) {
    const Reply reply = request("GET", "/accounts", "per_page=50", std::nullopt, stop);
    if (reply.status != 200)
        throw makeError(reply.status, bodyText(reply.body));
    auto accounts = answers::accounts(bodyText(reply.body));
    if (!accounts)
        throw CloudflareError::unreadableResponse("Cloudflare's list of accounts");
    return std::move(*accounts);
}

std::vector<CloudflareZone> LiveCloudflareClient::listZones(std::stop_token stop) {
    // A zone missing from the list reads as "not in this account", so the list is either whole or an error.
    const auto incomplete = [] { return CloudflareError::unreadableResponse("Cloudflare's list of domains"); };
    std::vector<CloudflareZone> zones;
    std::vector<std::string> previousPage;
    // With 120 zones the pages hold 50, 50 and 20, and the list is returned at page 3 of 3.
    // Reaching the limit with pages still to come is an error, not a shortened list.
    for (int page = 1; page <= maximumZonePages; ++page) {
        const Reply reply = request("GET", "/zones", "per_page=50&page=" + std::to_string(page), std::nullopt, stop);
        if (reply.status != 200)
            throw makeError(reply.status, bodyText(reply.body));
        auto read = answers::zonePage(bodyText(reply.body));
        if (!read)
            throw incomplete();
        if (read->zones.empty())
            return zones; // the list ended early (zones removed meanwhile): nothing is left out
        // Copied before the zones are moved out below, to compare with the next page.
        std::vector<std::string> ids;
        ids.reserve(read->zones.size());
        for (const auto& zone : read->zones)
            ids.push_back(zone.id);
        if (ids == previousPage)
            throw incomplete(); // a server that ignores the page number never gets to the others
        std::move(read->zones.begin(), read->zones.end(), std::back_inserter(zones));
        if (!read->hasResultInfo || !read->totalPages || page >= *read->totalPages)
            return zones;
        previousPage = std::move(ids);
    }
    throw incomplete();
}

void LiveCloudflareClient::makeBucket(const std::string& name, const std::string& account, std::stop_token stop) {
    const Reply reply = request("POST", "/accounts/" + pathSegment(account) + "/r2/buckets", std::nullopt,
                                json::Json{{"name", name}}, stop);
    // A bucket that exists already counts as made, whether Cloudflare says so by the status 409 or
    // by the code 10004, so a setup can be run again with the same name.
    if (reply.status == 200 || reply.status == 409)
        return;
    const auto failures = answers::failures(bodyText(reply.body));
    if (std::any_of(failures.begin(), failures.end(), [](const auto& f) { return f.code == 10004; }))
        return; // the bucket exists already
    throw makeError(reply.status, bodyText(reply.body));
}

std::vector<std::string> LiveCloudflareClient::listBuckets(const std::string& account, std::stop_token stop) {
    std::vector<std::string> names;
    std::optional<std::string> cursor;
    const std::string path = "/accounts/" + pathSegment(account) + "/r2/buckets";
    for (int pass = 1; pass <= maximumPages; ++pass) {
        std::string query = "per_page=1000";
        if (cursor)
            query += "&cursor=" + pathSegment(*cursor);
        const Reply reply = request("GET", path, query, std::nullopt, stop);
        if (reply.status != 200)
            throw makeError(reply.status, bodyText(reply.body));
        auto page = answers::bucketPage(bodyText(reply.body));
        if (!page)
            throw CloudflareError::unreadableResponse("Cloudflare's list of buckets");
        std::move(page->names.begin(), page->names.end(), std::back_inserter(names));
        // No cursor or an empty one marks the last page. A cursor equal to the one just sent would
        // fetch the same page again, so it ends the loop too.
        if (!page->cursor || page->cursor->empty() || page->cursor == cursor)
            break;
        cursor = std::move(page->cursor);
    }
    return names;
}

std::vector<std::string> LiveCloudflareClient::listBucketDomains(const std::string& bucket, const std::string& account,
                                                                 std::stop_token stop) {
    const Reply reply =
        request("GET", "/accounts/" + pathSegment(account) + "/r2/buckets/" + pathSegment(bucket) + "/domains/custom",
                std::nullopt, std::nullopt, stop);
    if (reply.status != 200)
        throw makeError(reply.status, bodyText(reply.body));
    auto domains = answers::customDomains(bodyText(reply.body));
    if (!domains)
        throw CloudflareError::unreadableResponse("The domains of " + bucket);
    std::vector<std::string> names;
    // A domain without the enabled field counts as enabled, while a disabled one is left out, so
    // servingBuckets doesn't take its bucket for one that serves the host.
    for (const auto& d : *domains)
        if (d.enabled.value_or(true))
            names.push_back(text::lowercased(d.domain));
    return names;
}

bool LiveCloudflareClient::isDomainAttached(const std::string& domain, const std::string& bucket,
                                            const std::string& account, std::stop_token stop) {
    const Reply reply = request("GET",
                                "/accounts/" + pathSegment(account) + "/r2/buckets/" + pathSegment(bucket) +
                                    "/domains/custom/" + pathSegment(domain),
                                std::nullopt, std::nullopt, stop);
    if (reply.status == 200)
        return true;
    // Thrown so that a missing permission isn't mistaken for a domain that isn't attached. Other
    // statuses, such as 404, give false.
    if (reply.status == 401 || reply.status == 403)
        throw makeError(reply.status, bodyText(reply.body));
    return false;
}

void LiveCloudflareClient::attachDomain(const std::string& domain, const std::string& zoneID, const std::string& bucket,
                                        const std::string& account, std::stop_token stop) {
    const Reply reply =
        request("POST", "/accounts/" + pathSegment(account) + "/r2/buckets/" + pathSegment(bucket) + "/domains/custom",
                std::nullopt, json::Json{{"domain", domain}, {"zoneId", zoneID}, {"enabled", true}}, stop);
    if (reply.status != 200)
        throw makeError(reply.status, bodyText(reply.body));
}

// Makes an API token that may write to one bucket. Cloudflare wants the permission by its ID, so
// that is looked up first. The secret value comes only in the answer to the create request, so a
// token whose answer can't be read is of no use and is removed again.
CloudflareKey LiveCloudflareClient::makeUploadKey(const std::string& name, const std::string& bucket,
                                                  const std::string& account, std::stop_token stop) {
    const std::string tokens = "/accounts/" + pathSegment(account) + "/tokens";
    const Reply listed = request("GET", tokens + "/permission_groups", std::nullopt, std::nullopt, stop);
    if (listed.status != 200)
        throw makeError(listed.status, bodyText(listed.body));
    const auto groups = answers::permissionGroups(bodyText(listed.body));
    if (!groups)
        throw CloudflareError::unreadableResponse("Cloudflare's list of permissions");
    const auto group =
        std::find_if(groups->begin(), groups->end(), [](const auto& g) { return g.name == uploadPermission; });
    if (group == groups->end())
        throw CloudflareError::permissionMissing();

    // The resource names the one bucket the token is good for: account "abc" and bucket "feed"
    // give "com.cloudflare.edge.r2.bucket.abc_default_feed".
    const json::Json policy{{"effect", "allow"},
                            {"resources", {{"com.cloudflare.edge.r2.bucket." + account + "_default_" + bucket, "*"}}},
                            {"permission_groups", json::Json::array({json::Json{{"id", group->id}}})}};
    // removeIfMade reads the name back from the encoded body, because invalid UTF-8 is sent as
    // U+FFFD. Searching for the name as typed would then miss the token.
    const json::Json body{{"name", name}, {"policies", json::Json::array({policy})}};
    // A create whose answer is lost may still have made the token, with write access to the bucket: it is looked
    // up by its name (unique to its run) and deleted. A refusal (4xx) made nothing.
    const auto removeIfMade = [&] { removeLostKey(json::parse(body.dump(-1, ' ', false, replaced))["name"].get<std::string>(), account); };
    Reply made;
    try {
        made = request("POST", tokens, std::nullopt, body, stop);
    } catch (const CloudflareError& e) {
        // Other kinds come from checks that request makes before sending, so there is nothing to
        // remove.
        if (e.kind() == CloudflareError::Kind::network)
            removeIfMade();
        throw;
    }
    if (made.status != 200) {
        // A 403 goes straight to the error, but after a 502 the token may exist, so it is looked
        // for first.
        if (made.status < 400 || made.status > 499)
            removeIfMade();
        throw makeError(made.status, bodyText(made.body));
    }
    auto token = answers::madeToken(bodyText(made.body));
    if (!token) {
        removeIfMade();
        throw CloudflareError::unreadableResponse("The new upload key");
    }
    return CloudflareKey(std::move(token->id), std::move(token->value)); // registers the value with the Redactor
}

// Finds the tokens with this name and deletes them. It gathers the IDs from all pages first, since
// deleting in between would shift later tokens onto pages already read. If the listing fails,
// nothing is deleted. A CloudflareError is logged and not passed on, so the caller can still throw
// the error that led here.
void LiveCloudflareClient::removeLostKey(const std::string& name, const std::string& account) const {
    static constexpr std::string_view line = "Quillmark couldn't remove an upload key Cloudflare may have made";
    // Never the key's value (the lost answer held it): its name is what the user finds it by in the dashboard.
    const auto notice = [&](std::map<std::string, std::string> metadata) {
        metadata.emplace("name", name);
        log_.notice(line, metadata);
    };
    const std::string tokens = "/accounts/" + pathSegment(account) + "/tokens";
    std::vector<std::string> ids;
    try {
        for (int page = 1;; ++page) {
            if (page > maximumTokenPages) {
                notice({{"error", CloudflareError::unreadableResponse("Cloudflare's list of API tokens").what()}});
                return;
            }
            // Not cancellable: the clean-up of a key that may exist always runs to its end.
            const Reply reply =
                request("GET", tokens, "per_page=50&page=" + std::to_string(page), std::nullopt, std::stop_token());
            if (reply.status != 200) {
                notice({{"status", std::to_string(reply.status)}});
                return;
            }
            const auto read = answers::tokenPage(bodyText(reply.body));
            if (!read) {
                notice({{"error", CloudflareError::unreadableResponse("Cloudflare's list of API tokens").what()}});
                return;
            }
            // A token can turn up on two pages if the list changes between requests; its ID is
            // kept once.
            for (const auto& token : read->tokens)
                if (token.name == name && std::find(ids.begin(), ids.end(), token.id) == ids.end())
                    ids.push_back(token.id);
            // A page with fewer than 50 tokens is the last. With exactly 50 tokens and no page
            // total given, page 2 is asked for, comes back empty and ends the loop.
            if (read->tokens.size() < 50 || (read->totalPages && page >= *read->totalPages))
                break;
        }
    } catch (const CloudflareError& e) {
        notice({{"error", e.what()}});
        return;
    }
    for (const auto& id : ids) {
        // Has its own try, so one failed deletion doesn't keep the others from being tried.
        try {
            const Reply reply =
                request("DELETE", tokens + "/" + pathSegment(id), std::nullopt, std::nullopt, std::stop_token());
            if (reply.status < 200 || reply.status > 299)
                notice({{"key", id}, {"status", std::to_string(reply.status)}});
        } catch (const CloudflareError& e) {
            notice({{"key", id}, {"error", e.what()}});
        }
    }
}

// Failures to delete are logged, not thrown: makeCheckedKey calls this while handling an error,
// and a CloudflareError from here would take the place of the one it is about to rethrow.
void LiveCloudflareClient::deleteUploadKey(const std::string& id, const std::string& account, std::stop_token stop) {
    static constexpr std::string_view line = "Cloudflare didn't delete an unused upload key";
    try {
        const Reply reply = request("DELETE", "/accounts/" + pathSegment(account) + "/tokens/" + pathSegment(id),
                                    std::nullopt, std::nullopt, stop);
        if (reply.status < 200 || reply.status > 299)
            log_.notice(line, {{"key", id}, {"status", std::to_string(reply.status)}});
    } catch (const CloudflareError& e) {
        log_.notice(line, {{"key", id}, {"error", e.what()}});
    }
}

bool LiveCloudflareClient::addressAnswers(const std::string& domain, std::stop_token stop) {
    // Checked before the name is put into a URL, so that a "/", ":" or "@" in it can't change
    // where the request goes. An empty name fails here as well.
    if (!isValidDomainName(domain))
        return false;
    const auto url = Url::parse("https://" + domain + "/");
    if (!url)
        return false;
    HTTPRequest req(*url, "GET");
    // Shorter than the 60 seconds of an API call, because waitForAddress repeats the probe.
    req.timeout = std::chrono::seconds(10);
    try {
        // The status isn't looked at: even a 404 shows that the name resolves and that something
        // answers over HTTPS, which is all the setup waits for.
        transport_->send(req, HTTPBody::none(), {}, stop);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace qm
