/*
 * Moves an app's live files into a new bucket and attaches the app's host names to it. moveFiles
 * downloads everything into a temporary folder before it creates anything, so a failed download
 * leaves the account unchanged. Then it makes the bucket and the key, uploads, attaches the hosts
 * and checks the address, in that order, so that no host is attached before the files are there.
 * Once the key has been handed over, an exception on the way deletes it again, while the bucket
 * and the uploaded files are left in place.
 */
#include "Cloudflare/CloudflareSetup.hpp"

#include "Cloudflare/CloudflareError.hpp"
#include "Hosting/HostUploader.hpp"
#include "Hosting/R2Destination.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Uuid/Uuid.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

/// The move's own folder, removed on every way out.
struct MoveFolder {
    // Set only after the folder has been made; while it is empty the destructor touches nothing.
    fs::path path;
    ~MoveFolder() {
        if (!path.empty())
            CloudflareSetup::removeFolder(path);
    }
};

} // namespace

void CloudflareSetup::removeFolder(const fs::path& folder) {
    // With an error_code, file system errors don't throw. MoveFolder calls this from its
    // destructor, where an escaping exception would end the program.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

CloudflareHostingResult CloudflareSetup::moveFiles(const CloudflareMovePlan& planned,
                                                   const CloudflareAppAddress& address, const Zones& zones,
                                                   const std::string& appName, const std::string& account,
                                                   const Progress& progress, std::stop_token stop) const {
    const std::vector<std::string> hostNames = address.location.hosts();
    const std::string firstHostName = hostNames.empty() ? std::string() : hostNames.front();
    // Tested before the first request, so a host without a zone stops the move while nothing has
    // been downloaded or made.
    for (const auto& h : hostNames)
        if (!zones.contains(h))
            throw CloudflareError::notInAccount(h);

    report(progress, Step::download);
    // A fresh look at the feeds: they may have changed since planning.
    const CloudflareMovePlan movePlan = this->movePlan(address, planned.bucket, stop).value_or(planned);
    // The name is planned.bucket either way: the fresh plan copies the name it was given, and the
    // fallback, used when no feed could be read this time, is the earlier plan itself.
    const std::string& bucket = movePlan.bucket;

    // Has to live until the method ends, because the upload and the later feed comparison read the
    // files in it.
    MoveFolder folder;
    {
        std::error_code ec;
        const fs::path path = fs::temp_directory_path(ec) / ("Quillmark Move " + Uuid::random().text());
        // Checked before the call, which would overwrite an error left by temp_directory_path.
        if (!ec)
            fs::create_directories(path, ec);
        if (ec)
            throw CloudflareError::blocked("Quillmark couldn't make a folder for the files: " + ec.message());
        folder.path = path;
    }
    const Downloaded downloaded = downloadMoveFiles(movePlan.files, address.publicKey, folder.path, stop);
    // The last look at the stop before the account is changed.
    if (stop.stop_requested())
        throw CloudflareError::signInCancelled();

    report(progress, Step::bucket);
    host->makeBucket(bucket, account, stop);
    report(progress, Step::key);
    auto [key, settings] = makeCheckedKey(appName, bucket, account, stop);

    // The new key now exists in the account and the caller doesn't know it yet. Every failure from
    // here on has to pass the last catch, which deletes the key and rethrows the same exception.
    try {
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();

        report(progress, Step::upload);
        R2Destination destination{storage(settings, R2Credentials{key.id(), key.secretAccessKey()}), settings,
                                  std::set<std::string>(hostNames.begin(), hostNames.end())};
        try {
            HostUploader<R2Destination>{destination}.upload(downloaded.files, {}, stop);
        } catch (const R2Error& e) {
            if (stop.stop_requested())
                throw CloudflareError::signInCancelled();
            throw CloudflareError::blocked(
                "Copying to the bucket stopped: " + std::string(e.what()) +
                text::sentence(" Your current host still serves {}. Click Try Again.", firstHostName));
        } catch (const CancellationError&) {
            throw CloudflareError::signInCancelled();
        }
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();

        report(progress, Step::domain);
        for (const auto& h : hostNames) {
            const auto zone = zones.find(h);
            if (zone == zones.end())
                throw CloudflareError::notInAccount(h);
            try {
                // Asking first lets a repeated run pass over a host that an earlier run already
                // attached.
                if (!host->isDomainAttached(h, bucket, account, stop))
                    host->attachDomain(h, zone->second.id, bucket, account, stop);
            } catch (const CloudflareError& e) {
                // These two kinds get the advice about DNS records; other kinds, such as a
                // cancellation, pass through unchanged.
                if (e.kind() != CloudflareError::Kind::refused && e.kind() != CloudflareError::Kind::service)
                    throw;
                // Names the host that failed, which with two hosts may be the second.
                throw CloudflareError::blocked("Cloudflare didn't attach " + h + " to " + bucket + ": " +
                                               std::string(text::withoutFullStop(e.what())) +
                                               ". The files are in the bucket already. If " + h +
                                               " has a DNS record in Cloudflare, delete it there (the address doesn't "
                                               "answer until it's attached), then click Try Again.");
            }
        }

        report(progress, Step::address);
        // Only the first host is waited for. A false result doesn't fail the move, it is handed on
        // as addressAnswered.
        bool answered = waitForAddress(firstHostName, stop);
        const auto feed = std::find_if(downloaded.files.begin(), downloaded.files.end(),
                                       [](const UploadFile& f) { return f.kind == UploadFile::Kind::feed; });
        if (answered && feed != downloaded.files.end()) {
            // Answering isn't enough: the address must serve the bucket's copy, not the old host's feed.
            const auto local = files::readIfPresent(feed->local).value_or(std::string());
            try {
                const auto served = web.fetcher->fetch(feed->servedAt, 8'388'608, stop);
                // The two copies must be equal byte for byte. The fetch limit has the same value
                // as the one the local copy was downloaded under.
                answered =
                    served.response.statusCode == 200 &&
                    std::string_view(reinterpret_cast<const char*>(served.body.data()), served.body.size()) == local;
            } catch (const Error&) {
                answered = false;
            }
        }
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();

        // The copied count includes feeds: of 5 planned files with 1 missing, it reports 4 and 1.
        const CloudflareMoveReport moveReport{static_cast<int>(downloaded.files.size()), downloaded.missing};
        return {address.location.folder, settings, key.secretAccessKey(), answered,
                CloudflareHostingResult::Outcome::moved(moveReport)};
    } catch (...) {
        deleteKey(key, account);
        throw;
    }
}

} // namespace qm
