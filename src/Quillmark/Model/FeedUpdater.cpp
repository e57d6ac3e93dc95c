/*
 * Checks the app's own feed for a newer build, on request or by itself once a day. Every check
 * goes through startCheck, which spawns a coroutine that fetches and judges the feed on a worker;
 * the result comes back to finish, which records the date, plans the next wait and informs the
 * user. The flag checking_ keeps checks from overlapping and holds off the automatic wait
 * meanwhile. Coroutines reach the updater only through a weak pointer to self_, so they find
 * nothing once it is gone.
 */
#include "Quillmark/Model/FeedUpdater.hpp"

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>
#include <utility>

namespace qm {

namespace {

bool isWebAddress(const std::string& text) {
    const auto url = Url::parse(text);
    if (!url)
        return false;
    return text.starts_with("https://") || text.starts_with("http://");
}

// Parameters are taken by value so that they live in the coroutine's frame and outlast the
// caller's; the updater itself isn't touched before done.
Task<void> runCheck(std::weak_ptr<FeedUpdater*> weak, Url feed, std::optional<std::string> downloadPage,
                    std::shared_ptr<HTTPFetching> fetcher, std::string currentBuild,
                    std::function<void(std::weak_ptr<FeedUpdater*>, OwnUpdateCheck)> done) {
    OwnUpdateCheck result{OwnUpdateCheck::UpToDate{}};
    try {
        // Runs away from the main thread, so it works on copies and never on the updater. The stop
        // token lets the fetch end early.
        auto work = [fetcher, feed, downloadPage, currentBuild](std::stop_token stop) {
            const auto answer = fetcher->fetch(feed, FeedUpdater::feedLimit, stop);
            if (answer.response.statusCode < 200 || answer.response.statusCode > 299)
                return OwnUpdateCheck{OwnUpdateCheck::Failed{"Quillmark's update feed answered with HTTP " +
                                                             std::to_string(answer.response.statusCode) + "."}};
            return OwnUpdateCheck::judge(AppcastImporter::parse(answer.body), currentBuild, downloadPage);
        };
        result = co_await background(std::move(work));
    } catch (const CancellationError&) {
        // Passed on before the general handler can see it, so a cancelled check is never reported
        // as failed, and done isn't called.
        throw;
    } catch (const std::exception& error) {
        result = OwnUpdateCheck{OwnUpdateCheck::Failed{userFacingMessage(error)}};
    }
    done(std::move(weak), std::move(result));
}

} // namespace

OwnUpdateCheck OwnUpdateCheck::judge(const AppcastImporter::Parsed& feed, const std::string& currentBuild,
                                     const std::optional<std::string>& downloadPage) {
    const ImportedItem* newest = nullptr;
    // With current build 100 and items 90, 120 and 110, 90 is skipped, 120 is taken and 110
    // doesn't replace it. An equal build isn't newer, and of two equal newest items the first
    // listed stays.
    for (const auto& item : feed.items) {
        if (SparkleVersionComparator::compare(item.build, currentBuild) <= 0)
            continue;
        if (newest == nullptr || SparkleVersionComparator::compare(item.build, newest->build) > 0)
            newest = &item;
    }
    if (newest == nullptr)
        return {UpToDate{}};
    std::optional<std::string> page;
    if (downloadPage && isWebAddress(*downloadPage))
        page = downloadPage;
    else if (newest->enclosureURL && isWebAddress(*newest->enclosureURL))
        page = newest->enclosureURL;
    return {Available{newest->displayVersion(), newest->build, page}};
}

// Members are initialised in the order they are declared: preferences_ must stay ahead of
// automaticallyChecks_ and lastCheck_, which are read from it.
FeedUpdater::FeedUpdater(std::optional<Url> feed, std::optional<std::string> downloadPage,
                         std::shared_ptr<HTTPFetching> fetcher, MainQueue& mainQueue, std::shared_ptr<Clock> clock,
                         AppPreferences preferences, AppBundleInfo current,
                         std::function<void(const OwnUpdateCheck&)> inform)
    : feed_(std::move(feed)), downloadPage_(std::move(downloadPage)), fetcher_(std::move(fetcher)),
      mainQueue_(&mainQueue), clock_(std::move(clock)), preferences_(preferences), current_(std::move(current)),
      inform_(std::move(inform)), automaticallyChecks_(preferences_.automaticallyChecksForUpdates()),
      lastCheck_(preferences_.lastUpdateCheck()), self_(std::make_shared<FeedUpdater*>(this)) {}

// self_ is declared last and so destroyed first: the weak pointers have expired by the time the
// two tasks are ended.
FeedUpdater::~FeedUpdater() = default;

void FeedUpdater::setAutomaticallyChecksForUpdates(bool checks) {
    if (automaticallyChecks_ == checks)
        return;
    // Written first because it may throw; the flag, the handler and the wait are then still
    // untouched.
    preferences_.setAutomaticallyChecksForUpdates(checks);
    automaticallyChecks_ = checks;
    changed(UpdaterSetting::automaticallyChecks);
    scheduleAutomaticCheck();
}

void FeedUpdater::checkForUpdates() {
    startCheck(true);
}

void FeedUpdater::startCheck(bool askedByUser) {
    if (!canCheckForUpdates() || fetcher_ == nullptr)
        return;
    // Must be set before the next call, which sees it and cancels the wait without starting
    // another.
    checking_ = true;
    // Stops the wait: the next automatic check is counted from this one's end.
    scheduleAutomaticCheck();
    changed(UpdaterSetting::canCheck);
    auto done = [askedByUser](std::weak_ptr<FeedUpdater*> weak, OwnUpdateCheck result) {
        if (const auto self = weak.lock())
            (*self)->finish(result, askedByUser);
    };
    // The feed is known to be set, since canCheckForUpdates passed. Without a bundle version, the
    // build compared against is "0".
    check_ = spawn<void>(
        *mainQueue_,
        runCheck(self_, *feed_, downloadPage_, fetcher_, current_.bundleVersion.value_or("0"), std::move(done)),
        [](TaskOutcome<void>) {});
}

Clock::Duration FeedUpdater::untilAutomaticCheck() const {
    const auto now = clock_->now();
    // A last check "in the future" is one from before the clock was set back: it doesn't put the next one off.
    if (!lastCheck_ || *lastCheck_ > now)
        return Clock::Duration::zero();
    // A check 20 hours ago leaves 4 hours; one 30 hours ago gives minus 6, which the caller takes
    // as due.
    return *lastCheck_ + checkInterval - now;
}

void FeedUpdater::startAutomaticChecks() {
    automaticChecksStarted_ = true;
    scheduleAutomaticCheck();
}

void FeedUpdater::scheduleAutomaticCheck() {
    // Cancelling first means there is at most one wait, however often this is called.
    schedule_.cancel();
    if (!automaticChecksStarted_ || !feed_ || !automaticallyChecks_ || checking_)
        return;
    schedule_ = spawn<void>(*mainQueue_, waitForAutomaticCheck(self_, clock_), [](TaskOutcome<void>) {});
}

Task<void> FeedUpdater::waitForAutomaticCheck(std::weak_ptr<FeedUpdater*> weak, std::shared_ptr<Clock> clock) {
    for (;;) {
        Clock::Duration wait{};
        {
            // The lock is given up at the end of this block; held across the sleep, it would keep
            // self_'s pointer alive after the updater is gone.
            const auto self = weak.lock();
            if (!self)
                co_return;
            wait = (*self)->untilAutomaticCheck();
            if (wait <= Clock::Duration::zero()) {
                (*self)->startCheck(false);
                co_return;
            }
        }
        // With 5 hours left it sleeps one hour, then works out the rest afresh.
        co_await sleepFor(clock, std::min<Clock::Duration>(wait, longestWait));
    }
}

void FeedUpdater::finish(const OwnUpdateCheck& result, bool askedByUser) {
    // The flag and the date are settled before scheduleAutomaticCheck reads them, so the next wait
    // starts from now. A failed check counts as well and isn't retried sooner.
    checking_ = false;
    lastCheck_ = time::toTimestamp(clock_->now());
    try {
        preferences_.setLastUpdateCheck(*lastCheck_);
    } catch (const std::exception& error) {
        // The date still holds for this run.
        DiagnosticLog("app").error("Couldn't keep the date of the update check", {{"reason", error.what()}});
    }
    changed(UpdaterSetting::lastCheckDate);
    changed(UpdaterSetting::canCheck);
    scheduleAutomaticCheck();
    if (const auto* failed = std::get_if<OwnUpdateCheck::Failed>(&result.outcome); failed && !askedByUser)
        DiagnosticLog("app").notice("The automatic update check failed", {{"reason", failed->message}});
    // Nobody asked for an automatic check's answer unless it found a new version.
    if (inform_ && (askedByUser || std::holds_alternative<OwnUpdateCheck::Available>(result.outcome)))
        inform_(result);
}

void FeedUpdater::changed(UpdaterSetting setting) const {
    if (onChange_)
        onChange_(setting);
}

} // namespace qm
