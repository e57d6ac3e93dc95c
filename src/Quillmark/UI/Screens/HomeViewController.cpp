/*
 * Shows one project's home page in a single column and rebuilds just the sections whose content
 * changed. render() gathers the facts the page rests on, folds them into a key and stops when the
 * key equals the last one. Otherwise rebuild() makes a HomePage value, compares it with the one on
 * show and swaps in new header, attention, notices, releases and footer widgets where they differ.
 * Between renders, retellFooter() renews the footer's sentence from the stored page as time
 * passes. Buttons in the track rows and notices carry a tag or a position, and their handlers ask
 * the model for its present state when clicked.
 */
#include "Quillmark/UI/Screens/HomeViewController.hpp"

#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/KeyHint.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/TextAndButtonsLayout.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"
#include "Quillmark/UI/Screens/ScreenLooks.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

using screens::Tone;

namespace {

/// A square status dot.
class StatusDot final : public QWidget {
public:
    // The widget is fixed at side by side, so a layout can't stretch the dot. The colour can't be
    // changed later: a new status gets a new dot when its section is rebuilt.
    explicit StatusDot(QColor colour, int side) : colour_(std::move(colour)) { setFixedSize(side, side); }

protected:
    // The ellipse fills the square rect, which makes it a circle. With a pen, the outline would
    // straddle the widget's edge and be clipped, so the brush draws alone.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
};

/// The tooltip of a "Build & Release" button that the menu's Release… key starts: the menu bar holds the key, so
/// the screen binds none of its own (two bindings of one key in a window make Qt call it ambiguous and run neither).
QString releaseTooltip(const std::string& version) {
    // This sequence must stay the same as the menu's, or the tooltip names a key that does
    // something else. Qt maps Qt::CTRL to the Command key on macOS.
    const std::string key = kit::keyHint(QKeySequence(Qt::CTRL | Qt::Key_R)).toStdString();
    return kit::plainToolTip(kit::qs(screens::releaseButtonTooltip(version, key)));
}

} // namespace

// The column must exist before the observation loop is made on the last line, since render() puts
// its sections there. The footer's timer is given retellFooter() rather than render(), so the
// passing of time renews one sentence without gathering the page's facts again.
HomeViewController::HomeViewController(const ScreenContext& context, const Uuid& projectID, QWidget* parent)
    : QWidget(parent), context_(context), projectID_(projectID),
      footerTime_(context_.scheduler, context_.clock, *this, [this] { retellFooter(); }) {
    setObjectName(QStringLiteral("homeScreen"));
    auto* columnWidget = new QWidget;
    column_ = new QVBoxLayout(columnWidget);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(26);
    auto* page = new kit::PageView(columnWidget, false, 600, 30);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] { render(); });
}

HomeViewController::~HomeViewController() = default;

// Gathers first and compares after, so a call that changes nothing costs some reads and one string
// comparison. Anything new that the page comes to depend on must also reach homeRenderKey(), or
// its change is dropped at that comparison. The time of day is left out of the key on purpose of
// the split with retellFooter(): a later clock alone causes no rebuild.
void HomeViewController::render() {
    // Sections rebuilt below are read, and reached by Tab, in their places.
    const kit::Rebuilding rebuilding(*this);
    // Counts each call, even one that returns early, while rebuilds_ counts those that got past
    // the key. The difference tells how many calls were spared.
    ++renders_;
    // When the project is gone from the model, the page stays as it was last built; nothing is
    // cleared.
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;
    // What the page shows of the history, read in place: a history of thousands of releases isn't copied.
    const std::uint64_t historyChanges =
        historyChanges_.see(context_.model.histories.read([&](const std::map<Uuid, FeedHistory>& all) {
            const auto found = all.find(projectID_);
            return found == all.end() ? screens::HomeHistoryFacts{} : screens::homeHistoryFacts(found->second);
        }));
    const std::optional<Problem> readiness = context_.model.readinessProblem(*project);
    const std::vector<Release> unfinished = context_.model.unfinishedReleases(projectID_);
    const std::vector<FeedKey> feeds = context_.model.feedsNeedingUpdate(projectID_);
    const std::optional<bool> notary =
        context_.model.status.read([](const EnvironmentStatus& s) { return s.notaryValid; });
    // The history enters the key as one change number, so a long history doesn't make a long key.
    // The notary status and the settings revision aren't handed to rebuild(); they are here so
    // that a change in either makes it run and read the model afresh.
    std::string key = screens::homeRenderKey(projectChanges_.see(*project), historyChanges, readiness, unfinished,
                                             feeds, notary, context_.model.settingsRevision.get());
    // The first call finds no stored key and so goes on to build the page.
    if (renderedKey_ && *renderedKey_ == key)
        return;
    renderedKey_ = std::move(key);
    ++rebuilds_;
    rebuild(*project, readiness, unfinished, feeds);
}

// Works out the whole page as a value before it touches a widget, then compares part by part with
// shown_. On the first run shown_ is empty, every part counts as changed, and all five sections
// are made in the order they stand in the column.
void HomeViewController::rebuild(const Project& project, const std::optional<Problem>& readiness,
                                 const std::vector<Release>& unfinished, const std::vector<FeedKey>& feeds) {
    screens::HomeInputs inputs;
    inputs.project = project;
    inputs.readinessProblem = readiness;
    inputs.unfinishedReleases = unfinished;
    // The order of the model's list is kept, because updateFeed() later uses a notice's position
    // as an index into that same list.
    for (const FeedKey& feed : feeds)
        inputs.feedsNeedingUpdate.emplace_back(feed, context_.model.feedTrackName(feed.separateFeedURL, projectID_));
    const AppModel::StatusLine status = context_.model.statusLine(project);
    inputs.statusText = status.text;
    inputs.statusGood = status.releasing;
    inputs.simulateApple = context_.model.env.simulateApple;
    inputs.now = time::toTimestamp(context_.clock.now());
    // The page is made from the model's own history, under its lock, without a copy.
    screens::HomePage page = context_.model.histories.read([&](const std::map<Uuid, FeedHistory>& all) {
        // inputs.history is a pointer, so a project without a history still needs an object to
        // point at. Being static, it outlives this call.
        static const FeedHistory empty;
        const auto found = all.find(projectID_);
        inputs.history = found == all.end() ? &empty : &found->second;
        return screens::homePage(inputs);
    });
    // The pointer leads into the model's map, which may change once read() has returned, so it is
    // cleared before anything else can follow it.
    inputs.history = nullptr;
    // Only the parts whose content changed are made again; the others keep their widgets (and a button its focus).
    const auto changed = [&](auto part) { return !shown_ || part(*shown_) != part(page); };
    // std::tie holds references, so comparing two ties compares the fields in place without
    // copying them. Both pages must stay alive during the comparison, which shown_ and the local
    // page do.
    const auto header = [](const screens::HomePage& p) { return std::tie(p.name, p.status, p.statusGood); };
    // These are the fields makeAttention() reads. If it starts to read another, that field must
    // join this tuple, or the old card stays up when the field changes.
    const auto attention = [](const screens::HomePage& p) {
        return std::tie(p.attention, p.card, p.staged, p.suggestedVersion, p.tracks);
    };
    // A new icon path remakes the header, because the gap under the icon depends on whether there
    // is an image. The else branch can rely on icon_: the first run takes the other branch, where
    // makeHeader() sets it.
    if (changed(header) || iconPath_ != project.appIconPath)
        replaceSection(Section::header, makeHeader(project, page));
    else
        icon_->display(project); // the same path with a new picture
    iconPath_ = project.appIconPath;
    if (changed(attention))
        replaceSection(Section::attention, makeAttention(page));
    if (changed([](const screens::HomePage& p) { return std::tie(p.notices); }))
        replaceSection(Section::notices, makeNotices(page));
    if (changed([](const screens::HomePage& p) { return std::tie(p.releases); }))
        replaceSection(Section::releases, makeReleases(page));
    if (changed([](const screens::HomePage& p) { return std::tie(p.footer, p.footerSimulated); }))
        replaceSection(Section::footer, makeFooter(page));
    // Stored last, since the comparisons above need the old page in shown_.
    shown_ = std::move(page);
    // Called on each rebuild, even when the footer's text is unchanged, because the time of the
    // check behind it may have moved. A page without a footer passes nullopt and leaves no time to
    // follow.
    footerTime_.follow(shown_->footer ? shown_->checkedAt : std::nullopt);
}

// Works from shown_ alone, so the guard covers a call before the first page is built and one for a
// page without a footer or a check time.
void HomeViewController::retellFooter() {
    if (!shown_ || !shown_->footer || !shown_->checkedAt)
        return;
    const auto footer = screens::homeFooter(shown_->checkedAt, time::toTimestamp(context_.clock.now()));
    // The sentence can read the same at two different times; the widget is then left in place.
    if (footer != *shown_->footer) {
        // The stored page must match what is on screen, or the next rebuild() would compare its
        // footer with a sentence no longer shown.
        shown_->footer = footer;
        replaceSection(Section::footer, makeFooter(*shown_));
    }
}

// Takes a new widget without a parent; the column's layout gives it one. The first widget of each
// section is appended, so the sections must first arrive in their display order. Later ones take
// the place of the old: a new attention part goes in at index 1, between the header at 0 and the
// notices at 2.
void HomeViewController::replaceSection(Section section, QWidget* fresh) {
    const auto index = static_cast<std::size_t>(section);
    // A reference to the stored pointer, so the assignment at the end updates the array itself.
    QWidget*& slot = sections_[index];
    ++sectionBuilds_[index];
    // The column holds the parts in their order; a part with nothing to show is an empty, hidden widget.
    if (slot) {
        // The index must be read before the widget is removed. Afterwards indexOf() gives -1, and
        // insertWidget() takes a negative index as the end, which would drop the section to the
        // bottom of the column.
        const int at = column_->indexOf(slot);
        column_->removeWidget(slot);
        // A button of the part may be the one whose click led here: it goes once its signal has returned.
        slot->hide();
        // Leaves the widget tree at once, so a search by object name from this screen finds the
        // new part and not the one waiting to be deleted.
        slot->setParent(nullptr);
        slot->deleteLater();
        column_->insertWidget(at, fresh);
    } else {
        column_->addWidget(fresh);
    }
    slot = fresh;
}

// Besides returning the widget, this points icon_ at the new icon view, which rebuild() uses to
// refresh the picture while the header stays.
QWidget* HomeViewController::makeHeader(const Project& project, const screens::HomePage& page) {
    // Header: the icon, the name and the status line.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(0);
    icon_ = new kit::AppIconView(84);
    icon_->setObjectName(QStringLiteral("appIcon"));
    // Comes before the spacing below, which asks image() whether there is a picture.
    icon_->display(project);
    headerStack->addWidget(icon_, 0, Qt::AlignHCenter);
    // An icon image has its own margin; the drawn tile needs a little more room.
    headerStack->addSpacing(icon_->image().isNull() ? 8 : 2);
    auto* name = kit::makeLabel(kit::qs(page.name), 30, kit::Weight::bold);
    name->setObjectName(QStringLiteral("appName"));
    name->setAlignment(Qt::AlignHCenter);
    // A long name keeps to three lines, so the release button below stays in sight; it is whole in its tooltip and
    // for a screen reader.
    if (auto* wrapping = qobject_cast<kit::WrappingLabel*>(name))
        wrapping->setMaximumLines(3);
    name->setToolTip(kit::plainToolTip(kit::qs(page.name)));
    name->setAccessibleName(kit::qs(page.name));
    headerStack->addWidget(name);
    headerStack->addSpacing(10);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    // Equal stretches on both sides keep the dot and its text together in the middle.
    statusRow->addStretch(1);
    statusRow->addWidget(new StatusDot(page.statusGood ? kit::systemGreen() : kit::systemOrange(), 8));
    auto* statusText = kit::secondaryLabel(kit::qs(page.status), 13);
    statusText->setObjectName(QStringLiteral("statusLine"));
    statusText->setWordWrap(false);
    statusRow->addWidget(statusText);
    statusRow->addStretch(1);
    headerStack->addLayout(statusRow);
    return header;
}

// Returns one widget for the case homePage() chose. The problem case needs page.card, and the
// staged case needs both page.card and page.staged: they are dereferenced without a test, so
// homePage() has to set them whenever it picks those cases.
QWidget* HomeViewController::makeAttention(const screens::HomePage& page) {
    // The cards' onAction callbacks are plain function objects that Qt doesn't disconnect when
    // this screen is destroyed, so they check this pointer, which turns null by then. The clicked
    // connections below name `this` as their context, and Qt drops those by itself.
    QPointer<HomeViewController> self(this);
    // The one card that says what to do next.
    switch (page.attention) {
    case screens::HomeAttention::problem: {
        // Copied for the callback, because page belongs to the caller and may be gone or replaced
        // when the button is clicked.
        const Problem problem = *page.card;
        auto* card = new kit::ProblemCardView(problem, false);
        card->setObjectName(QStringLiteral("readinessCard"));
        card->onAction = [self, problem](Problem::Action action) {
            if (self)
                self->context_.coordinator.perform(action, problem, self->projectID_, std::nullopt);
        };
        return card;
    }
    case screens::HomeAttention::stagedRelease: {
        const Release release = *page.staged;
        auto* card = new kit::ProblemCardView(*page.card, false);
        card->setObjectName(QStringLiteral("stagedCard"));
        card->onAction = [self, release](Problem::Action action) {
            if (!self)
                return;
            // Cancelling is the one action told apart; any other the card sends opens the upload
            // of this release.
            if (action == Problem::Action::cancelStagedRelease)
                self->context_.coordinator.cancelStagedRelease(release);
            else
                self->context_.model.showUpload(self->projectID_, release.id);
        };
        return card;
    }
    case screens::HomeAttention::nextUp: {
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(16);
        auto* title = kit::makeLabel(QStringLiteral("Next up"), 13, kit::Weight::semibold);
        screens::setTone(*title, Tone::secondary);
        title->setAlignment(Qt::AlignHCenter);
        stack->addWidget(title);
        auto* button = kit::pushButton(kit::qs(screens::releaseButtonTitle(page.suggestedVersion)),
                                       kit::ControlSize::extraLarge, true);
        button->setObjectName(QStringLiteral("releaseNextButton"));
        button->setToolTip(releaseTooltip(page.suggestedVersion));
        // Raises a small minimum without lowering a large one: a button that needs 120 gets 260,
        // one that needs 300 keeps 300.
        button->setMinimumWidth(std::max(260, button->minimumWidth()));
        connect(button, &QPushButton::clicked, this, [this] { releaseNext(); });
        stack->addWidget(button, 0, Qt::AlignHCenter);
        auto* hint = kit::secondaryLabel(
            QStringLiteral("Want a different version number? You can change it in the next step."), 12);
        hint->setAlignment(Qt::AlignHCenter);
        stack->addWidget(hint);
        auto* card = new kit::CardView(content, QMargins(28, 28, 28, 28));
        card->setObjectName(QStringLiteral("nextUpCard"));
        card->setCorner(22);
        return card;
    }
    case screens::HomeAttention::tracks: {
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(14);
        for (const screens::HomeTrackRow& row : page.tracks) {
            // The line goes above each row but the one tagged 0, so rows tagged 0, 1 and 2 are
            // parted by two lines.
            if (row.tag > 0) {
                auto* line = new QFrame;
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Plain);
                line->setForegroundRole(QPalette::Mid);
                stack->addWidget(line);
            }
            auto* rowWidget = new QWidget;
            rowWidget->setObjectName(QStringLiteral("trackRow%1").arg(row.tag));
            auto* texts = new QVBoxLayout;
            auto* title = kit::makeLabel(kit::qs(row.title), 11.5, kit::Weight::semibold);
            screens::setTone(*title, row.titleTone);
            texts->addWidget(title);
            // The handlers capture this number and not the row, which lives in the page. The tag
            // is turned into a track or a release again at the click.
            const int tag = row.tag;
            if (!row.unfinished) {
                auto* rowLayout = new QHBoxLayout(rowWidget);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->setSpacing(12);
                texts->setSpacing(3);
                auto* detail = kit::captionLabel(kit::qs(row.detail));
                detail->setObjectName(QStringLiteral("trackDetail"));
                texts->addWidget(detail);
                rowLayout->addLayout(texts, 1);
                auto* button = kit::pushButton(kit::qs(screens::releaseButtonTitle(page.suggestedVersion)),
                                               kit::ControlSize::large, tag == 0);
                button->setObjectName(QStringLiteral("releaseTrackButton"));
                connect(button, &QPushButton::clicked, this, [this, tag] { releaseTrack(tag); });
                // The menu's key is named on the row tagged 0 alone, so that two buttons don't
                // both claim it.
                if (tag == 0)
                    button->setToolTip(releaseTooltip(page.suggestedVersion));
                rowLayout->addWidget(button);
            } else {
                texts->setSpacing(2);
                texts->setContentsMargins(0, 0, 0, 0);
                auto* headline = kit::makeLabel(kit::qs(row.headline), 18, kit::Weight::bold);
                headline->setObjectName(QStringLiteral("trackHeadline"));
                texts->addWidget(headline);
                texts->addWidget(kit::captionLabel(QStringLiteral(
                    "Built, notarized, and signed. Put its files on your host, then Quillmark checks they're live.")));
                // The text layout has no parent in this branch, so it gets a widget of its own:
                // the layout made below arranges two widgets, the text and the buttons.
                auto* textColumn = new QWidget;
                textColumn->setLayout(texts);
                auto* buttons = new QWidget;
                auto* buttonRow = new QHBoxLayout(buttons);
                buttonRow->setContentsMargins(0, 0, 0, 0);
                buttonRow->setSpacing(10);
                auto* cancel = kit::pushButton(QStringLiteral("Cancel Release\u2026"), kit::ControlSize::large);
                cancel->setObjectName(QStringLiteral("cancelTrackButton"));
                kit::markDestructive(*cancel);
                connect(cancel, &QPushButton::clicked, this, [this, tag] { cancelTrack(tag); });
                auto* upload = kit::pushButton(QStringLiteral("Upload Files"), kit::ControlSize::large, true);
                upload->setObjectName(QStringLiteral("uploadTrackButton"));
                connect(upload, &QPushButton::clicked, this, [this, tag] { uploadTrack(tag); });
                buttonRow->addWidget(cancel);
                buttonRow->addWidget(upload);
                // In a narrow window the buttons go under the headline rather than squeeze it into short lines.
                new kit::TextAndButtonsLayout(textColumn, headline, buttons, rowWidget);
            }
            stack->addWidget(rowWidget);
            // Stands outside the branch above, so a row can carry this warning with or without an
            // unfinished release.
            if (row.staleLink) {
                auto* warningContent = new QWidget;
                auto* warning = new QHBoxLayout(warningContent);
                warning->setContentsMargins(0, 0, 0, 0);
                warning->setSpacing(8);
                warning->addWidget(screens::symbolLabel("link", Tone::orange, 12), 0, Qt::AlignTop);
                auto* text = kit::secondaryLabel(kit::qs(*row.staleLink), 12);
                text->setObjectName(QStringLiteral("staleLinkText"));
                warning->addWidget(text, 1);
                auto* card = new kit::CardView(warningContent, QMargins(12, 10, 12, 10));
                card->setObjectName(QStringLiteral("staleLink"));
                card->setFill({kit::Tone::orange, 0.10});
                card->setStroke(kit::Shade{kit::Tone::orange, 0.30});
                card->setCorner(12);
                stack->addWidget(card);
            }
        }
        auto* card = new kit::CardView(content, QMargins(22, 20, 22, 20));
        card->setObjectName(QStringLiteral("tracksSection"));
        card->setCorner(22);
        return card;
    }
    }
    // Any value without a case gives an empty widget rather than null, since replaceSection() puts
    // what it gets into the column.
    return new QWidget;
}

QWidget* HomeViewController::makeNotices(const screens::HomePage& page) {
    // One notice per feed to upload again, as far apart as the column's parts.
    auto* notices = new QWidget;
    auto* stack = new QVBoxLayout(notices);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(column_->spacing());
    // An empty part left visible would keep the column's spacing on both sides, leaving 26 + 26 =
    // 52 between its neighbours instead of 26.
    if (page.notices.empty())
        notices->hide(); // no room taken in the column
    for (const screens::HomeNotice& notice : page.notices) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(screens::symbolLabel("arrow.triangle.2.circlepath", Tone::secondary, 12));
        auto* text = kit::secondaryLabel(kit::qs(notice.text), 12.5);
        row->addWidget(text, 1);
        auto* button = kit::pushButton(kit::qs(notice.button), kit::ControlSize::regular);
        button->setObjectName(QStringLiteral("updateFeedButton%1").arg(notice.position));
        // The handler keeps the number alone, and updateFeed() checks it against the list as it
        // stands at the click.
        const int position = notice.position;
        connect(button, &QPushButton::clicked, this, [this, position] { updateFeed(position); });
        row->addWidget(button);
        auto* card = new kit::CardView(content, QMargins(14, 10, 10, 10));
        card->setObjectName(QStringLiteral("feedNotice"));
        stack->addWidget(card);
    }
    return notices;
}

QWidget* HomeViewController::makeReleases(const screens::HomePage& page) {
    // The four newest releases.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("fullWidth"));
    auto* listStack = new QVBoxLayout(list);
    listStack->setContentsMargins(0, 0, 0, 0);
    listStack->setSpacing(4);
    auto* listHeader = new QHBoxLayout;
    listHeader->setContentsMargins(6, 0, 6, 6);
    auto* releasesTitle = kit::makeLabel(QStringLiteral("Releases"), 13, kit::Weight::semibold);
    screens::setTone(*releasesTitle, Tone::secondary);
    listHeader->addWidget(releasesTitle);
    listHeader->addStretch(1);
    auto* seeAllButton = kit::linkButton(QStringLiteral("See All"), kit::Tone::accent, 13);
    seeAllButton->setObjectName(QStringLiteral("seeAllButton"));
    connect(seeAllButton, &QPushButton::clicked, this, [this] { seeAll(); });
    listHeader->addWidget(seeAllButton);
    listStack->addLayout(listHeader);
    // The title and See All are already in place by now, so they stand above the empty card too.
    // The loop below sets no limit of its own: it shows as many rows as homePage() put in the
    // page.
    if (page.releases.empty()) {
        auto* none = kit::secondaryLabel(QStringLiteral("No releases yet. Your first one shows up here."), 13);
        none->setObjectName(QStringLiteral("noReleases"));
        auto* card = new kit::CardView(none, QMargins(14, 12, 14, 12));
        card->setCorner(12);
        card->setStroke(std::nullopt);
        listStack->addWidget(card);
    }
    for (const screens::HomeReleaseRow& entry : page.releases) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* version = kit::makeLabel(kit::qs(entry.version), 13, kit::Weight::semibold);
        version->setObjectName(QStringLiteral("releaseVersion"));
        version->setWordWrap(false);
        row->addWidget(version);
        if (entry.track)
            row->addWidget(screens::trackPill(kit::qs(*entry.track), 11, 7));
        auto* date = kit::secondaryLabel(kit::qs(entry.date), 13);
        date->setWordWrap(false);
        row->addWidget(date);
        row->addStretch(1);
        auto* status = new QWidget;
        // The dot tells its state by colour alone; this gives a screen reader the same state in
        // words.
        status->setAccessibleName(kit::qs(entry.status));
        auto* statusLayout = new QHBoxLayout(status);
        statusLayout->setContentsMargins(0, 0, 0, 0);
        statusLayout->setSpacing(6);
        statusLayout->addWidget(new StatusDot(kit::color(screens::kitTone(entry.tone), palette()), 6));
        auto* statusText = kit::makeLabel(kit::qs(entry.status), 12, kit::Weight::semibold);
        statusText->setObjectName(QStringLiteral("releaseStatus"));
        statusText->setWordWrap(false);
        screens::setTone(*statusText, entry.tone);
        statusLayout->addWidget(statusText);
        row->addWidget(status);
        auto* card = new kit::CardView(content, QMargins(14, 12, 14, 12));
        card->setObjectName(QStringLiteral("releaseRow"));
        card->setCorner(12);
        card->setStroke(std::nullopt);
        listStack->addWidget(card);
    }
    return list;
}

// Called by rebuild() with a new page and by retellFooter() with the stored one, so it must depend
// on nothing but its argument. Without a sentence it returns a hidden widget, which holds the
// footer's place in the column for a later one.
QWidget* HomeViewController::makeFooter(const screens::HomePage& page) {
    // The checks made at each release.
    auto* footer = new QWidget;
    if (!page.footer)
        footer->hide();
    if (page.footer) {
        footer->setObjectName(QStringLiteral("footer"));
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // Centred inside a footer as wide as the column: centred by the column, the footer would be measured at
        // the column's width and then narrowed, and its wrapped sentence cut to one line.
        row->addStretch(1);
        row->addWidget(kit::statusBadge(true, 12));
        // The sentence wraps in a narrow window rather than losing its end.
        auto* text = kit::centredCaption(kit::qs(*page.footer));
        text->setObjectName(QStringLiteral("footerText"));
        row->addWidget(text);
        if (page.footerSimulated) {
            auto* simulated = kit::captionLabel(QStringLiteral("\u00B7 Apple is simulated"));
            simulated->setObjectName(QStringLiteral("simulatedText"));
            simulated->setWordWrap(false);
            row->addWidget(simulated);
        }
        row->addStretch(1);
    }
    return footer;
}

// Finds the unfinished release behind a row from the model's present state, not from the page. It
// gives nullopt when the project is gone or the release is no longer unfinished, and its callers
// then do nothing.
std::optional<Release> HomeViewController::rowUnfinished(int tag) const {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return std::nullopt;
    const std::optional<Track> track = screens::homeRowTrack(*project, tag);
    // A row without a track still asks, with nullopt in place of a track's id. The explicit
    // optional is needed because an id and nullopt share no common type for the conditional.
    return context_.model.unfinishedRelease(projectID_, track ? std::optional<Uuid>(track->id) : std::nullopt);
}

// Names no track in the last argument, the one releaseTrack() fills with a track's id.
void HomeViewController::releaseNext() {
    context_.coordinator.startRelease(projectID_, std::nullopt, std::nullopt, std::nullopt);
}

// The track is looked up at the click, so a project changed since the row was built is read as it
// is now. When the tag leads to no track, the call is the same as releaseNext() makes.
void HomeViewController::releaseTrack(int tag) {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;
    const std::optional<Track> track = screens::homeRowTrack(*project, tag);
    context_.coordinator.startRelease(projectID_, std::nullopt, std::nullopt,
                                      track ? std::optional<Uuid>(track->id) : std::nullopt);
}

// If the row's release was finished or cancelled after the row was drawn, the click does nothing.
void HomeViewController::uploadTrack(int tag) {
    if (const auto release = rowUnfinished(tag))
        context_.model.showUpload(projectID_, release->id);
}

// Hands over the release just read from the model, not a copy kept since the row was built.
void HomeViewController::cancelTrack(int tag) {
    if (const auto release = rowUnfinished(tag))
        context_.coordinator.cancelStagedRelease(*release);
}

void HomeViewController::seeAll() {
    context_.coordinator.showHistory(projectID_);
}

// The list may have changed since the notice was made, so the position is checked against a fresh
// one. With feeds at 0 and 1, a click on position 1 after the list has shrunk to one feed returns
// here without staging anything.
void HomeViewController::updateFeed(int position) {
    const std::vector<FeedKey> feeds = context_.model.feedsNeedingUpdate(projectID_);
    if (position < 0 || position >= static_cast<int>(feeds.size()))
        return;
    // The report below captures the model and not `this`, because the screen may be closed before
    // the staging ends.
    AppModel* model = &context_.model;
    context_.model.startTask(
        screens::thenReport(screens::ignoringResult(context_.model.stageFeedUpdate(
                                projectID_, feeds[static_cast<std::size_t>(position)].separateFeedURL)),
                            [model](std::exception_ptr error) {
                                // A null exception_ptr means the staging succeeded, and nothing is
                                // reported then.
                                if (error)
                                    model->presentError(error);
                            }));
}

} // namespace qm
