#pragma once

#include "Appcast/AppcastImporter.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Http/HTTPFetching.hpp"
#include "Platform/Url/Url.hpp"
#include "Quillmark/Model/AppBundleInfo.hpp"
#include "Quillmark/Model/AppUpdater.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace qm {

/// What a check of Quillmark's own feed found.
struct OwnUpdateCheck {
    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    struct Available {
        std::string version; ///< what the user reads ("1.4")
        std::string build;
        /// Where the user downloads it: the page set at build time, else the item's archive address; none when
        /// neither is an http or https address.
        std::optional<std::string> downloadPage;
        bool operator==(const Available&) const = default;
    };
    struct Failed {
        std::string message; ///< the user's sentence
        bool operator==(const Failed&) const = default;
    };
    std::variant<UpToDate, Available, Failed> outcome;
    bool operator==(const OwnUpdateCheck&) const = default;

    /// The newest item of a parsed feed whose build is newer than `currentBuild` (the update framework's version
    /// order), or up to date.
    static OwnUpdateCheck judge(const AppcastImporter::Parsed& feed, const std::string& currentBuild,
                                const std::optional<std::string>& downloadPage);
};

/// Quillmark's own updater on Linux: it reads the app's own feed (an address set when Quillmark is built; without
/// one it is off and can never check), finds out whether a newer build is listed, and tells the user through
/// `inform`. It only informs: it never downloads, installs or runs anything, so automatic downloads are never
/// allowed. Automatic checks are off unless the user turns them on; the shell then checks at start-up.
/// Main thread only; the fetch runs on a worker.
class FeedUpdater final : public AppUpdater {
public:
    /// The largest own feed read.
    static constexpr std::int64_t feedLimit = 5'000'000;

    /// `mainQueue` and `clock` must outlive the updater.
    FeedUpdater(std::optional<Url> feed, std::optional<std::string> downloadPage, std::shared_ptr<HTTPFetching> fetcher,
                MainQueue& mainQueue, Clock& clock, AppBundleInfo current,
                std::function<void(const OwnUpdateCheck&)> inform);
    ~FeedUpdater() override;
    FeedUpdater(const FeedUpdater&) = delete;
    FeedUpdater& operator=(const FeedUpdater&) = delete;

    bool isEnabled() const { return feed_.has_value(); }

    bool automaticallyChecksForUpdates() const override { return automaticallyChecks_; }
    void setAutomaticallyChecksForUpdates(bool checks) override;
    bool automaticallyDownloadsUpdates() const override { return false; }
    /// Ignored: this updater downloads nothing.
    void setAutomaticallyDownloadsUpdates(bool) override {}
    /// True when a feed is set and no check runs.
    bool canCheckForUpdates() const override { return feed_.has_value() && !checking_; }
    std::optional<Timestamp> lastUpdateCheckDate() const override { return lastCheck_; }
    bool allowsAutomaticUpdates() const override { return false; }
    /// Starts a check; does nothing while one runs or without a feed.
    void checkForUpdates() override;
    void setChangeHandler(ChangeHandler onChange) override { onChange_ = std::move(onChange); }

private:
    void finish(const OwnUpdateCheck& result);
    void changed(UpdaterSetting setting) const;

    std::optional<Url> feed_;
    std::optional<std::string> downloadPage_;
    std::shared_ptr<HTTPFetching> fetcher_;
    MainQueue* mainQueue_;
    Clock* clock_;
    AppBundleInfo current_;
    std::function<void(const OwnUpdateCheck&)> inform_;
    bool automaticallyChecks_ = false;
    bool checking_ = false;
    std::optional<Timestamp> lastCheck_;
    ChangeHandler onChange_;
    std::shared_ptr<FeedUpdater*> self_;
};

} // namespace qm
