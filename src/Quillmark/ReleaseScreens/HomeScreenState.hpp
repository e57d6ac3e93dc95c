#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/Model/StagedFeed.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"
#include "Quillmark/ReleaseScreens/Tone.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the home screen shows, computed from the app model's state of one project.
namespace qm::screens {

/// Everything the home screen reads of the model for one render.
struct HomeInputs {
    Project project;
    const FeedHistory* history = nullptr;
    std::optional<Problem> readinessProblem;
    std::vector<Release> unfinishedReleases;
    /// The feeds to stage again, in the model's order, each with the track name of a separate feed.
    std::vector<std::pair<FeedKey, std::optional<std::string>>> feedsNeedingUpdate;
    std::string statusText;
    bool statusGood = false;
    bool simulateApple = false;
    Timestamp now{};
};

/// The card that says what to do next.
enum class HomeAttention {
    problem,       ///< the readiness problem
    stagedRelease, ///< a release to upload, for an app without tracks (or whose track was removed)
    nextUp,        ///< "Next up": the next release
    tracks,        ///< one row per feed: Stable, then each track
};

/// A row of the tracks section: tag 0 is Stable, n the n-th track.
struct HomeTrackRow {
    int tag = 0;
    std::string title;
    Tone titleTone = Tone::secondary;
    std::string detail;
    std::optional<Release> unfinished; ///< shown as "{version} isn't live yet" with its buttons
    std::string headline;              ///< with an unfinished release
    /// The warning under a track whose "latest" link still gets an older build than Stable.
    std::optional<std::string> staleLink;

    bool operator==(const HomeTrackRow&) const = default;
};

struct HomeNotice {
    int position = 0;
    std::string text;
    std::string button;

    bool operator==(const HomeNotice&) const = default;
};

struct HomeReleaseRow {
    std::string version;
    std::optional<std::string> track;
    std::string date;
    std::string status;
    Tone tone = Tone::secondary;

    bool operator==(const HomeReleaseRow&) const = default;
};

/// The whole page; the screen rebuilds its column from it.
struct HomePage {
    std::string name;
    std::string status;
    bool statusGood = false;
    HomeAttention attention = HomeAttention::nextUp;
    std::optional<Problem> card; ///< the readiness problem or the staged release's card
    std::optional<Release> staged;
    std::string suggestedVersion;
    std::vector<HomeTrackRow> tracks;
    std::vector<HomeNotice> notices;
    std::vector<HomeReleaseRow> releases; ///< at most the four newest
    std::optional<std::string> footer;    ///< shown without a readiness problem
    bool footerSimulated = false;
    std::optional<Timestamp> checkedAt;   ///< the time the footer tells relative to now, when it does

    bool operator==(const HomePage&) const = default;
};

HomePage homePage(const HomeInputs& inputs, const DateContext& context = {});

/// The footer's sentence: when everything was last checked (`checked`), told relative to `now`.
std::string homeFooter(const std::optional<Timestamp>& checked, Timestamp now, const DateContext& context = {});

/// What the home screen reads of a history (through the page, the status line, the staged releases and the feeds'
/// names): a release's notes, files or digests never show there. Read in place and kept instead of a copy of the
/// history, so a history of thousands of releases is neither copied nor compared whole at each render.
struct HomeHistoryFacts {
    struct Row {
        Uuid id;
        std::string version;
        std::string build;
        std::optional<Uuid> trackID;
        std::optional<std::string> trackName;
        std::optional<std::string> separateFeedURL;
        std::string latestFilename; ///< named by a track's warning of an older link
        FeedStatus feedStatus = FeedStatus::inFeed;
        UploadStatus uploadStatus = UploadStatus::staged;
        Timestamp completedAt{};

        bool operator==(const Row&) const = default;
    };
    struct Item {
        std::string build;
        std::optional<std::string> shortVersion;
        std::optional<Timestamp> pubDate;

        bool operator==(const Item&) const = default;
    };
    std::vector<Row> releases;
    std::vector<Item> items;

    bool operator==(const HomeHistoryFacts&) const = default;
};

HomeHistoryFacts homeHistoryFacts(const FeedHistory& history);

/// The card of a staged release: upload it, or cancel it.
Problem stagedReleaseProblem(const std::string& appName, const Release& release);

/// "Build & Release {version}", and its tooltip with the key that starts it as the desktop writes it ("Ctrl+R").
std::string releaseButtonTitle(const std::string& version);
std::string releaseButtonTooltip(const std::string& version, const std::string& keyHint);

/// The tags' objects, as the buttons' actions look them up when clicked: none for Stable, tag 0 and any tag that
/// names no track.
std::optional<Track> homeRowTrack(const Project& project, int tag);

/// Counts how often a value changed, comparing with a kept copy: a render key part that needs neither hashing nor
/// a text form of a large record. The copy is made only when the value changed.
template <class T> class ChangeCount final {
public:
    /// The count after seeing `value`: the same as before when it equals the last one seen.
    std::uint64_t see(const T& value) {
        if (!last_ || !(*last_ == value)) {
            last_ = value;
            ++count_;
        }
        return count_;
    }

private:
    std::optional<T> last_;
    std::uint64_t count_ = 0;
};

} // namespace qm::screens

namespace qm::screens {

/// The home screen's render key: seven parts joined with "|". The project and its history are counted by
/// ChangeCount rather than hashed, so two states that differ in any part still give different keys.
std::string homeRenderKey(std::uint64_t projectCount, std::uint64_t historyCount,
                          const std::optional<Problem>& readinessProblem, const std::vector<Release>& unfinished,
                          const std::vector<FeedKey>& feedsNeedingUpdate, const std::optional<bool>& notaryValid,
                          std::int64_t settingsRevision);

} // namespace qm::screens
