#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/ReleaseScreens/HomeScreenState.hpp"
#include "Quillmark/UI/Desktop/RelativeTimeKeeper.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace qm::kit {
class AppIconView;
}

namespace qm {

/// The home of a connected app: who it is and how it stands, the one card that says what to do next (a problem, a
/// release to upload, the next release or one row per track), the feeds to upload again, the four newest releases
/// and the checks made at each release. It rebuilds its column only when its render key changes.
class HomeViewController final : public QWidget {
public:
    HomeViewController(const ScreenContext& context, const Uuid& projectID, QWidget* parent = nullptr);
    ~HomeViewController() override;

    /// The column's parts, top to bottom; each is made again only when what it shows changed.
    enum class Section { header, attention, notices, releases, footer };

    /// How many times the render ran, how many times its key changed, and how often each part was made.
    int renders() const { return renders_; }
    int rebuilds() const { return rebuilds_; }
    int sectionBuilds(Section section) const { return sectionBuilds_[static_cast<std::size_t>(section)]; }
    const std::optional<std::string>& renderedKey() const { return renderedKey_; }

    void render();
    void releaseNext();
    void releaseTrack(int tag);
    void uploadTrack(int tag);
    void cancelTrack(int tag);
    void seeAll();
    void updateFeed(int position);

private:
    /// Tells the footer's relative time again.
    void retellFooter();
    void rebuild(const Project& project, const std::optional<Problem>& readiness,
                 const std::vector<Release>& unfinished, const std::vector<FeedKey>& feeds);
    std::optional<Release> rowUnfinished(int tag) const;
    void replaceSection(Section section, QWidget* fresh);
    QWidget* makeHeader(const Project& project, const screens::HomePage& page);
    QWidget* makeAttention(const screens::HomePage& page);
    QWidget* makeNotices(const screens::HomePage& page);
    QWidget* makeReleases(const screens::HomePage& page);
    QWidget* makeFooter(const screens::HomePage& page);

    ScreenContext context_;
    Uuid projectID_;
    QVBoxLayout* column_ = nullptr;
    std::optional<std::string> renderedKey_;
    screens::ChangeCount<Project> projectChanges_;
    /// What the page last saw of the history; counted when the model's differs.
    screens::ChangeCount<screens::HomeHistoryFacts> historyChanges_;
    /// What the parts show now, and the parts themselves.
    std::optional<screens::HomePage> shown_;
    std::array<QWidget*, 5> sections_{};
    std::array<int, 5> sectionBuilds_{};
    kit::AppIconView* icon_ = nullptr;
    std::optional<std::string> iconPath_;
    int renders_ = 0;
    int rebuilds_ = 0;
    RelativeTimeKeeper footerTime_;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
