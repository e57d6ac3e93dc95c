#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/ReleaseScreens/HomeScreenState.hpp"
#include "Quillmark/UI/Kit/ScreenContext.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace qm {

/// The home of a connected app: who it is and how it stands, the one card that says what to do next (a problem, a
/// release to upload, the next release or one row per track), the feeds to upload again, the four newest releases
/// and the checks made at each release. It rebuilds its column only when its render key changes.
class HomeViewController final : public QWidget {
public:
    HomeViewController(const ScreenContext& context, const Uuid& projectID, QWidget* parent = nullptr);
    ~HomeViewController() override;

    /// How many times the render ran, and how many times it rebuilt the column.
    int renders() const { return renders_; }
    int rebuilds() const { return rebuilds_; }
    const std::optional<std::string>& renderedKey() const { return renderedKey_; }

    void render();
    void releaseNext();
    void releaseTrack(int tag);
    void uploadTrack(int tag);
    void cancelTrack(int tag);
    void seeAll();
    void updateFeed(int position);

private:
    void rebuild(const Project& project, const FeedHistory& history, const std::optional<Problem>& readiness,
                 const std::vector<Release>& unfinished, const std::vector<FeedKey>& feeds);
    std::optional<Release> rowUnfinished(int tag) const;

    ScreenContext context_;
    Uuid projectID_;
    QVBoxLayout* column_ = nullptr;
    std::optional<std::string> renderedKey_;
    screens::ChangeCount<Project> projectChanges_;
    /// The history last seen; replaced, and counted, only when the model's differs.
    std::shared_ptr<const FeedHistory> history_;
    std::uint64_t historyChanges_ = 0;
    int renders_ = 0;
    int rebuilds_ = 0;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
