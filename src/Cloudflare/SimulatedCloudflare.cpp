/*
 * Acts out Cloudflare's calls on a local folder. Each bucket is a subfolder of root_, an attached
 * domain is an empty marker file inside it, and an upload key is a file under ".keys" that holds
 * the key's name. Accounts, zones and the switches that provoke errors come from cloudflare.json,
 * which is read again whenever it is needed, so an edit shows at the next call. Most operations
 * start with prepareCall(), which applies the delay and the expiry check; deleteUploadKey(),
 * addressAnswers(), signIn() and revoke() do without it.
 */
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Cloudflare/PercentEncoding.hpp"

#include "Cloudflare/CloudflareError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Json/JsonFile.hpp"
#include "Platform/Uuid/Uuid.hpp"

#include <algorithm>
#include <fstream>

namespace qm {

namespace fs = std::filesystem;

namespace {

// The marker for "a.example" is the file ".domain-a.example" in the bucket's folder.
constexpr std::string_view markerPrefix = ".domain-";

/// A bucket or domain name stays inside its folder: no "/", no NUL, no leading ".", not empty.
bool isSafeName(std::string_view name) {
    // Refusing a leading "." rules out ".." and also ".keys", which would mix a bucket with the
    // key files. A leading "/" would make the path absolute and replace root_ when joined; a NUL
    // would cut the name short in system calls.
    return !name.empty() && !name.starts_with('.') && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Collects the names `keep` returns and skips entries where it returns none. A folder that is
// missing or can't be read gives an empty list, not an exception. Sorting is needed because
// directory order is unspecified.
std::vector<std::string> sortedEntries(const fs::path& folder, auto&& keep) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (auto name = keep(*it))
            names.push_back(std::move(*name));
    std::sort(names.begin(), names.end());
    return names;
}

// Append mode creates a missing file and leaves an existing one as it is, so attaching a domain
// twice is harmless. A failed open raises nothing.
void touch(const fs::path& file) {
    std::ofstream(file, std::ios::app);
}

/// The id with every byte outside A-Z, a-z, 0-9 and "-._~" percent-encoded.
std::string encodedKeyID(std::string_view id) {
    return percentEncodeUnreserved(id);
}

// High half first, two digits a byte: 0x0A gives "0a", and 16 bytes give 32 characters.
std::string lowerHex(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

SimulatedCloudflare::World SimulatedCloudflare::World::defaultWorld() {
    World w;
    w.accounts = {{defaultAccountID, "Simulated Account"}};
    return w;
}

// The clock is borrowed, not owned, and must outlive this object.
SimulatedCloudflare::SimulatedCloudflare(fs::path root, Clock::Duration delay, Clock& clock)
    : root_(std::move(root)), delay_(delay), clock_(&clock) {
    std::error_code ec;
    fs::create_directories(root_, ec);
}

fs::path SimulatedCloudflare::worldFile() const {
    return root_ / "cloudflare.json";
}

// Without a readable object, or when decoding throws JsonError, the default world stands in for
// the whole file; nothing is merged from a partly valid one.
SimulatedCloudflare::World SimulatedCloudflare::readWorld() const {
    const json::ObjectFile file = json::readObjectFile(worldFile());
    if (!file.object)
        return World::defaultWorld();
    try {
        return json::decode<World>(*file.object);
    } catch (const JsonError&) {
        return World::defaultWorld();
    }
}

// Writes every field, so a caller that changes one setting must start from readWorld() to keep the
// others.
void SimulatedCloudflare::writeWorld(const World& world) const {
    files::writeAtomically(worldFile(), json::compact(json::encode(world)));
}

std::vector<std::string> SimulatedCloudflare::bucketNames() const {
    return sortedEntries(root_, [](const fs::directory_entry& e) -> std::optional<std::string> {
        std::error_code ec;
        std::string name = e.path().filename().string();
        // The dot test hides ".keys", and the directory test drops cloudflare.json.
        if (name.starts_with('.') || !e.is_directory(ec))
            return std::nullopt;
        return name;
    });
}

std::vector<std::string> SimulatedCloudflare::domainNames(const std::string& bucket) const {
    if (!isSafeName(bucket))
        return {};
    return sortedEntries(root_ / bucket, [](const fs::directory_entry& e) -> std::optional<std::string> {
        std::string name = e.path().filename().string();
        if (!name.starts_with(markerPrefix))
            return std::nullopt;
        return name.substr(markerPrefix.size());
    });
}

// Attached domains win over the `elsewhere` map. Buckets are searched in name order, so a host
// attached to both "a" and "b" resolves to the folder of "a".
std::optional<fs::path> SimulatedCloudflare::hostFolder(const std::string& host) const {
    for (const auto& bucket : bucketNames()) {
        const auto domains = domainNames(bucket);
        if (std::find(domains.begin(), domains.end(), host) != domains.end())
            return root_ / bucket;
    }
    const World world = readWorld();
    if (world.elsewhere) {
        if (auto it = world.elsewhere->find(host); it != world.elsewhere->end())
            return fs::path(it->second);
    }
    return std::nullopt;
}

std::string SimulatedCloudflare::keyName(const std::string& id) const {
    const std::string name = encodedKeyID(id);
    // Encoding turns "/" into "%2F" but leaves dots alone, so "." and ".." must be refused here:
    // they would name a folder, not a key file.
    if (name.empty() || name == "." || name == "..")
        return {};
    // A file that doesn't open reads as empty, so an unknown id gives an empty name.
    std::ifstream file(root_ / ".keys" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Returns file names, which are the encoded ids. For the hexadecimal ids from makeUploadKey() both
// forms are the same.
std::vector<std::string> SimulatedCloudflare::keyIDs() const {
    return sortedEntries(root_ / ".keys", [](const fs::directory_entry& e) -> std::optional<std::string> {
        return e.path().filename().string();
    });
}

void SimulatedCloudflare::wait(std::stop_token stop) const {
    if (delay_ > Clock::Duration::zero())
        clock_->sleepFor(delay_, stop); // a stopped wait just ends early
}

SimulatedCloudflare::World SimulatedCloudflare::prepareCall(std::stop_token stop) const {
    // The world is read after the delay, so a change made to the file meanwhile already counts. A
    // requested stop only shortens the delay; the call still goes on.
    wait(stop);
    World world = readWorld();
    if (world.expired)
        throw CloudflareError::signInExpired();
    return world;
}

std::vector<CloudflareAccount> SimulatedCloudflare::listAccounts(std::stop_token stop) {
    return prepareCall(stop).accounts;
}

std::vector<CloudflareZone> SimulatedCloudflare::listZones(std::stop_token stop) {
    return prepareCall(stop).zones;
}

void SimulatedCloudflare::makeBucket(const std::string& name, const std::string&, std::stop_token stop) {
    if (prepareCall(stop).r2Off)
        throw CloudflareError::r2Off();
    if (!isSafeName(name))
        throw CloudflareError::service(400, "The specified bucket name is not valid.");
    std::error_code ec;
    // An existing folder is no error, so making the same bucket again succeeds.
    fs::create_directories(root_ / name, ec);
    if (ec)
        throw CloudflareError::service(500, ec.message());
}

std::vector<std::string> SimulatedCloudflare::listBuckets(const std::string&, std::stop_token stop) {
    if (prepareCall(stop).r2Off)
        throw CloudflareError::r2Off();
    return bucketNames();
}

std::vector<std::string> SimulatedCloudflare::listBucketDomains(const std::string& bucket, const std::string&,
                                                                std::stop_token stop) {
    prepareCall(stop);
    return domainNames(bucket);
}

bool SimulatedCloudflare::isDomainAttached(const std::string& domain, const std::string& bucket, const std::string&,
                                           std::stop_token stop) {
    prepareCall(stop);
    if (!isSafeName(bucket) || !isSafeName(domain))
        return false;
    std::error_code ec;
    // The error_code overload turns a failed look-up into false instead of an exception.
    return fs::exists(root_ / bucket / (std::string(markerPrefix) + domain), ec);
}

void SimulatedCloudflare::attachDomain(const std::string& domain, const std::string& zoneID, const std::string& bucket,
                                       const std::string&, std::stop_token stop) {
    const World world = prepareCall(stop);
    const auto zone =
        std::find_if(world.zones.begin(), world.zones.end(), [&](const auto& z) { return z.id == zoneID; });
    // The zone must be listed in the world and active; this check comes before the names are
    // looked at.
    if (zone == world.zones.end() || !zone->isActive)
        throw CloudflareError::service(400, "The specified zone id is not valid.");
    if (!isSafeName(bucket) || !isSafeName(domain))
        throw CloudflareError::service(400, "The specified domain is not valid.");
    touch(root_ / bucket / (std::string(markerPrefix) + domain)); // a missing bucket folder is ignored
}

CloudflareKey SimulatedCloudflare::makeUploadKey(const std::string& name, const std::string&, const std::string&,
                                                 std::stop_token stop) {
    prepareCall(stop);
    std::string id = lowerHex(Uuid::random().bytes());
    std::error_code ec;
    fs::create_directories(root_ / ".keys", ec);
    // The file holds only the key's name, which keyName() reads back. The secret is returned once
    // and stored nowhere.
    std::ofstream(root_ / ".keys" / id, std::ios::binary) << name;
    return CloudflareKey(std::move(id), "simulated-" + Uuid::random().text());
}

// Works even when the world is marked expired, and without delay. Deleting an id that has no file
// does nothing, so a repeated call is fine.
void SimulatedCloudflare::deleteUploadKey(const std::string& id, const std::string&, std::stop_token) {
    const std::string name = encodedKeyID(id);
    if (name.empty() || name == "." || name == "..")
        return;
    std::error_code ec;
    fs::remove(root_ / ".keys" / name, ec);
}

bool SimulatedCloudflare::addressAnswers(const std::string& domain, std::stop_token stop) {
    wait(stop);
    const World world = readWorld();
    // Every domain answers unless it is listed in `silent`, whether or not it is attached to a
    // bucket.
    return std::find(world.silent.begin(), world.silent.end(), domain) == world.silent.end();
}

CloudflareGrant SimulatedCloudflare::signIn(const Opener&, std::stop_token stop) {
    wait(stop);
    // wait() returns early on a stop without reporting it, so the cancellation has to be checked
    // here.
    if (stop.stop_requested())
        throw CloudflareError::signInCancelled();
    // Expiry is one hour on the injected clock, not on the system's.
    return CloudflareGrant("pretend-edge-service-grant", clock_->now() + std::chrono::seconds(3600));
}

void SimulatedCloudflare::revoke(const CloudflareGrant&, std::stop_token) {}

namespace json {

// The keys must match those in decode() below, or a written world can't be read back.
Json Codec<SimulatedCloudflare::World>::encode(const SimulatedCloudflare::World& v) {
    return Writer()
        .set("accounts", v.accounts)
        .set("zones", v.zones)
        .set("r2Off", v.r2Off)
        .set("expired", v.expired)
        .set("silent", v.silent)
        .set("elsewhere", v.elsewhere)
        .take();
}

SimulatedCloudflare::World Codec<SimulatedCloudflare::World>::decode(const Json& j) {
    const Reader r(j);
    // Values are passed by position, so their order must follow World's fields. Only "elsewhere"
    // may be absent.
    return {r.required<std::vector<CloudflareAccount>>("accounts"),
            r.required<std::vector<CloudflareZone>>("zones"),
            r.required<bool>("r2Off"),
            r.required<bool>("expired"),
            r.required<std::vector<std::string>>("silent"),
            r.optional<std::map<std::string, std::string>>("elsewhere")};
}

} // namespace json
} // namespace qm
