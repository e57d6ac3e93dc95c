#include "Quillmark/Model/FeedUpdater.hpp"

#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <utility>

namespace qm {

namespace {

bool isWebAddress(const std::string& text) {
    const auto url = Url::parse(text);
    if (!url)
        return false;
    return text.starts_with("https://") || text.starts_with("http://");
}

Task<void> runCheck(std::weak_ptr<FeedUpdater*> weak, Url feed, std::optional<std::string> downloadPage,
                    std::shared_ptr<HTTPFetching> fetcher, std::string currentBuild,
                    std::function<void(std::weak_ptr<FeedUpdater*>, OwnUpdateCheck)> done) {
    OwnUpdateCheck result{OwnUpdateCheck::UpToDate{}};
    try {
        auto work = [fetcher, feed, downloadPage, currentBuild](std::stop_token stop) {
            const auto answer = fetcher->fetch(feed, FeedUpdater::feedLimit, stop);
            if (answer.response.statusCode < 200 || answer.response.statusCode > 299)
                return OwnUpdateCheck{OwnUpdateCheck::Failed{"Quillmark's update feed answered with HTTP " +
                                                             std::to_string(answer.response.statusCode) + "."}};
            return OwnUpdateCheck::judge(AppcastImporter::parse(answer.body), currentBuild, downloadPage);
        };
        result = co_await background(std::move(work));
    } catch (const CancellationError&) {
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

FeedUpdater::FeedUpdater(std::optional<Url> feed, std::optional<std::string> downloadPage,
                         std::shared_ptr<HTTPFetching> fetcher, MainQueue& mainQueue, Clock& clock,
                         AppBundleInfo current, std::function<void(const OwnUpdateCheck&)> inform)
    : feed_(std::move(feed)), downloadPage_(std::move(downloadPage)), fetcher_(std::move(fetcher)),
      mainQueue_(&mainQueue), clock_(&clock), current_(std::move(current)), inform_(std::move(inform)),
      self_(std::make_shared<FeedUpdater*>(this)) {}

FeedUpdater::~FeedUpdater() = default;

void FeedUpdater::setAutomaticallyChecksForUpdates(bool checks) {
    if (automaticallyChecks_ == checks)
        return;
    automaticallyChecks_ = checks;
    changed(UpdaterSetting::automaticallyChecks);
}

void FeedUpdater::checkForUpdates() {
    if (!canCheckForUpdates() || fetcher_ == nullptr)
        return;
    checking_ = true;
    changed(UpdaterSetting::canCheck);
    auto done = [](std::weak_ptr<FeedUpdater*> weak, OwnUpdateCheck result) {
        if (const auto self = weak.lock())
            (*self)->finish(result);
    };
    spawn<void>(*mainQueue_,
                runCheck(self_, *feed_, downloadPage_, fetcher_, current_.bundleVersion.value_or("0"), std::move(done)),
                [](TaskOutcome<void>) {});
}

void FeedUpdater::finish(const OwnUpdateCheck& result) {
    checking_ = false;
    lastCheck_ = time::toTimestamp(clock_->now());
    changed(UpdaterSetting::lastCheckDate);
    changed(UpdaterSetting::canCheck);
    if (inform_)
        inform_(result);
}

void FeedUpdater::changed(UpdaterSetting setting) const {
    if (onChange_)
        onChange_(setting);
}

} // namespace qm
