#pragma once

#include "Appcast/AppcastImporter.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Http/HTTPFetching.hpp"
#include "Platform/Url/Url.hpp"
#include "Quillmark/Model/AppBundleInfo.hpp"
#include "Quillmark/Model/AppPreferences.hpp"
#include "Quillmark/Model/AppUpdater.hpp"

#include <chrono>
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
/// allowed. Automatic checks are off unless the user turns them on; the choice and the last check's date are kept
/// in the app's preferences. Once automatic checks are started (start-up, when it has opened what it opens), and
/// while they are on and a feed is set, it checks whenever the last check is `checkInterval` old, at once when it
/// already is; an automatic check tells the user only of a new version. Main thread only; the fetch and the waits
/// run on workers, and both end with the updater.
class FeedUpdater final : public AppUpdater {
public:
    /// The largest own feed read.
    static constexpr std::int64_t feedLimit = 5'000'000;
    /// How often automatic checks come.
    static constexpr std::chrono::hours checkInterval{24};
    /// The longest single wait for the next automatic check: the time is read again after it, so a machine that
    /// slept or a clock that was set is noticed.
    static constexpr std::chrono::hours longestWait{1};

    /// `mainQueue` and the preferences' settings must outlive the updater.
    FeedUpdater(std::optional<Url> feed, std::optional<std::string> downloadPage, std::shared_ptr<HTTPFetching> fetcher,
                MainQueue& mainQueue, std::shared_ptr<Clock> clock, AppPreferences preferences, AppBundleInfo current,
                std::function<void(const OwnUpdateCheck&)> inform);
    ~FeedUpdater() override;
    FeedUpdater(const FeedUpdater&) = delete;
    FeedUpdater& operator=(const FeedUpdater&) = delete;

    bool isEnabled() const override { return feed_.has_value(); }

    bool automaticallyChecksForUpdates() const override { return automaticallyChecks_; }
    /// Kept in the preferences; throws FileError, changing nothing, when they can't be written.
    void setAutomaticallyChecksForUpdates(bool checks) override;
    bool automaticallyDownloadsUpdates() const override { return false; }
    /// Ignored: this updater downloads nothing.
    void setAutomaticallyDownloadsUpdates(bool) override {}
    /// True when a feed is set and no check runs.
    bool canCheckForUpdates() const override { return feed_.has_value() && !checking_; }
    std::optional<Timestamp> lastUpdateCheckDate() const override { return lastCheck_; }
    bool allowsAutomaticUpdates() const override { return false; }
    /// Starts a check the user asked for; does nothing while one runs or without a feed.
    void checkForUpdates() override;
    void setChangeHandler(ChangeHandler onChange) override { onChange_ = std::move(onChange); }

    /// From now on, checks come by themselves while automatic checks are on: at once when the last one is
    /// `checkInterval` old, else when it will be.
    void startAutomaticChecks();

private:
    /// Sleeps on the clock until the next automatic check is due, then starts it.
    static Task<void> waitForAutomaticCheck(std::weak_ptr<FeedUpdater*> weak, std::shared_ptr<Clock> clock);
    /// How long until the next automatic check is due; zero or less when it is due now.
    Clock::Duration untilAutomaticCheck() const;
    void startCheck(bool askedByUser);
    /// Waits for the next automatic check while automatic checks are started and on and no check runs; stops the
    /// wait otherwise.
    void scheduleAutomaticCheck();
    void finish(const OwnUpdateCheck& result, bool askedByUser);
    void changed(UpdaterSetting setting) const;

    std::optional<Url> feed_;
    std::optional<std::string> downloadPage_;
    std::shared_ptr<HTTPFetching> fetcher_;
    MainQueue* mainQueue_;
    std::shared_ptr<Clock> clock_;
    AppPreferences preferences_;
    AppBundleInfo current_;
    std::function<void(const OwnUpdateCheck&)> inform_;
    bool automaticallyChecks_;
    bool checking_ = false;
    bool automaticChecksStarted_ = false;
    std::optional<Timestamp> lastCheck_;
    ChangeHandler onChange_;
    /// The wait for the next automatic check, and the check under way: both end with the updater, the check's
    /// fetch stopped.
    OwnedTask schedule_;
    OwnedTask check_;
    std::shared_ptr<FeedUpdater*> self_;
};

} // namespace qm
