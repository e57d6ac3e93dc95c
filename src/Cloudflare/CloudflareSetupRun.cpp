/*
 * Carries out a setup plan and returns the app's folder, its upload settings and the key's secret.
 * run branches on the plan: a bucket already in use needs only a key, a new bucket goes through
 * make, and a move goes to moveFiles. The first two end with makeCheckedKey, which makes a key and
 * has checkKey try it against R2. makeOnDomain enters make directly, without a plan. The steps are
 * reported just before they start, and the waiting loops turn a stop request into signInCancelled.
 */
#include "Cloudflare/CloudflareSetup.hpp"

#include "Cloudflare/CloudflareError.hpp"
#include "Hosting/R2Error.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Uuid/Uuid.hpp"

namespace qm {

void CloudflareSetup::report(const Progress& progress, Step step) {
    // An empty callback is allowed and means that nobody follows the progress.
    if (progress)
        progress(step);
}

CloudflareHostingResult CloudflareSetup::run(const Plan& plan, const CloudflareAppAddress& address, const Zones& zones,
                                             const std::string& appName, const std::string& account,
                                             const Progress& progress, std::stop_token stop) const {
    if (const auto* use = std::get_if<Plan::Use>(&plan.value)) {
        report(progress, Step::key);
        auto [key, settings] = makeCheckedKey(appName, use->bucket, account, stop);
        // The address isn't probed here, since the bucket already serves it; make puts the result
        // of waitForAddress in place of this true.
        return {address.location.folder, settings, key.secretAccessKey(), true,
                CloudflareHostingResult::Outcome::found()};
    }
    // The local pointer hides the method of the same name, hence this->.
    if (const auto* make = std::get_if<Plan::Make>(&plan.value))
        return this->make(make->bucket, address, zones, appName, account, progress, stop);
    return moveFiles(std::get<CloudflareMovePlan>(plan.value), address, zones, appName, account, progress, stop);
}

CloudflareHostingResult CloudflareSetup::make(const std::string& bucket, const CloudflareAppAddress& address,
                                              const Zones& zones, const std::string& appName,
                                              const std::string& account, const Progress& progress,
                                              std::stop_token stop) const {
    const std::vector<std::string> hostNames = address.location.hosts();
    report(progress, Step::bucket);
    host->makeBucket(bucket, account, stop);
    report(progress, Step::domain);
    for (const auto& h : hostNames) {
        const auto zone = zones.find(h);
        // Every host needs an entry in zones. By now the bucket has been made, and hosts earlier
        // in the list are attached.
        if (zone == zones.end())
            throw CloudflareError::notInAccount(h);
        // Skipping a host that is attached already lets a setup that broke off be run again.
        if (!host->isDomainAttached(h, bucket, account, stop))
            host->attachDomain(h, zone->second.id, bucket, account, stop);
    }
    report(progress, Step::address);
    const bool answered = waitForAddress(hostNames.empty() ? std::string() : hostNames.front(), stop);
    // A stop can arrive during the last probe, which may then return normally; without this check
    // an upload key would still be made for a cancelled run.
    if (stop.stop_requested())
        throw CloudflareError::signInCancelled();
    report(progress, Step::key);
    auto [key, settings] = makeCheckedKey(appName, bucket, account, stop);
    return {address.location.folder, settings, key.secretAccessKey(), answered,
            CloudflareHostingResult::Outcome::made()};
}

std::pair<CloudflareKey, R2UploadSettings> CloudflareSetup::makeCheckedKey(const std::string& appName,
                                                                           const std::string& bucket,
                                                                           const std::string& account,
                                                                           std::stop_token stop) const {
    // Made without the run's stop token: a cancelled run never leaves a half-made key behind. The name is this
    // run's own, so a key whose create answer is lost can be found by it and removed, and only that key.
    const std::string name = "Quillmark " + appName + " " + Uuid::random().text().substr(0, 8);
    CloudflareKey key = host->makeUploadKey(name, bucket, account, std::stop_token());
    R2UploadSettings settings{account, bucket, key.id(), true};
    // Catches everything, a cancellation included, so that a key which failed its check is
    // deleted. The caller still gets the first error.
    try {
        checkKey(key, settings, stop);
    } catch (...) {
        deleteKey(key, account);
        throw;
    }
    return {std::move(key), std::move(settings)};
}

void CloudflareSetup::deleteKey(const CloudflareKey& key, const std::string& account) const {
    // Not cancellable either: the deletion of a key that won't be used always runs to its end.
    host->deleteUploadKey(key.id(), account, std::stop_token());
}

void CloudflareSetup::checkKey(const CloudflareKey& key, const R2UploadSettings& settings, std::stop_token stop) const {
    const auto client = storage(settings, R2Credentials{key.id(), key.secretAccessKey()});
    // At least one attempt is made, even when the setting is 0 or negative.
    const int attempts = std::max(keyAttempts, 1);
    for (int attempt = 1;; ++attempt) {
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();
        try {
            client->headObject(settings.bucket, ".quillmark-key-check", stop);
            return; // any answer means R2 knows the key, whether the object is there or not
        } catch (const R2Error& e) {
            // A new key may take a while to be known to R2, so a denial or a 401 is tried again,
            // while other R2 errors end the check at once. With 3 attempts there are two waits,
            // and the third denial throws keyRefused.
            const bool notYet =
                e.kind() == R2Error::Kind::accessDenied || (e.kind() == R2Error::Kind::service && e.status() == 401);
            if (!notYet || attempt >= attempts)
                throw CloudflareError::keyRefused(e.what());
        } catch (const CancellationError&) {
            throw CloudflareError::signInCancelled();
        }
        clock->sleepFor(retryDelay, stop); // a stopped wait ends early; the next round sees the stop
    }
}

bool CloudflareSetup::waitForAddress(const std::string& hostName, std::stop_token stop) const {
    const int attempts = std::max(addressAttempts, 1);
    for (int probe = 1;; ++probe) {
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();
        if (host->addressAnswers(hostName, stop))
            return true;
        // Running out of probes isn't an error: make goes on to the key and passes the false on in
        // its result.
        if (probe >= attempts)
            return false;
        clock->sleepFor(retryDelay, stop);
    }
}

CloudflareHostingResult CloudflareSetup::makeOnDomain(const CloudflareZone& zone, const std::string& domain,
                                                      const std::string& folder, const std::string& appName,
                                                      const std::string& account, const Progress& progress,
                                                      std::stop_token stop) const {
    const auto address = CloudflareAppAddress::forDomain(domain, folder);
    if (!address)
        throw CloudflareError::unreadableResponse("The address " + domain);
    // The map holds only this domain, so make throws notInAccount if the address has any other
    // host.
    return make(bucketName(domain), *address, Zones{{domain, zone}}, appName, account, progress, stop);
}

} // namespace qm
