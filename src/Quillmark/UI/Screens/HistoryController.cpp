/*
 * Shows a project's releases as a sheet: a table on top, the selected entry's detail below, and a
 * button for a feed that needs an update. The observation loop calls render(), which copies the
 * history when it changed, rebuilds entries_, finds the selected entry again and refreshes button
 * and detail. Table clicks come in through selectRow(), the filter through filterChanged(). The
 * table model and selectedRow() both point into entries_, so whatever rebuilds that list must also
 * reset the model. The actions look up the selected row when clicked and hand the work on from
 * there.
 */
#include "Quillmark/UI/Screens/HistoryController.hpp"

#include "Persistence/FileStore.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ScreenLooks.hpp"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace qm {

using screens::Tone;

/// The list's rows, read when the table draws them: 10,000 releases cost only the rows in view.
class HistoryTableModel final : public QAbstractTableModel {
public:
    explicit HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

    // The rows stay the caller's and must outlive their use here; after they change, this must be
    // called again so the view drops its old indexes. The columns come by value because render()
    // passes the model's own columns() back in.
    void reset(const std::vector<HistoryEntryRef>* rows, std::vector<screens::HistoryColumnSpec> columns) {
        beginResetModel();
        rows_ = rows;
        columns_ = std::move(columns);
        endResetModel();
    }

    const std::vector<screens::HistoryColumnSpec>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent) const override {
        // A table has no child rows, so a valid parent gets 0; so does a model that has not been
        // given rows yet.
        return parent.isValid() || rows_ == nullptr ? 0 : static_cast<int>(rows_->size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= static_cast<int>(columns_.size()))
            return {};
        return kit::qs(columns_[static_cast<std::size_t>(section)].title);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || rows_ == nullptr || index.row() >= static_cast<int>(rows_->size()))
            return {};
        const HistoryEntryRef& row = (*rows_)[static_cast<std::size_t>(index.row())];
        const screens::HistoryColumn column = columns_[static_cast<std::size_t>(index.column())].column;
        // The tooltip carries the cell's own text, so a value cut off by a narrow column can still
        // be read in full.
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return role == Qt::DisplayRole ? kit::qs(screens::historyCellText(row, column))
                                           : kit::plainToolTip(kit::qs(screens::historyCellText(row, column)));
        case Qt::ForegroundRole:
            // In the palette of the moment: the table draws its rows again after a palette change.
            if (column == screens::HistoryColumn::status)
                return kit::textColor(screens::kitTone(screens::historyStatusTone(row)), QApplication::palette());
            return {};
        default:
            return {};
        }
    }

private:
    // Not owned: points at the controller's entries_, and is null until the first reset().
    const std::vector<HistoryEntryRef>* rows_ = nullptr;
    std::vector<screens::HistoryColumnSpec> columns_;
};

namespace {

/// The filter's widest: the title beside it keeps the rest of the header.
constexpr int filterWidth = 400;
/// The room "Update <track> Feed…" gets beside the other buttons of the bar.
constexpr int updateFeedTitleRoom = 220;

QLabel* sectionLabel(const QString& text) {
    auto* label = kit::makeLabel(text, 12, kit::Weight::semibold);
    screens::setTone(*label, Tone::secondary);
    return label;
}

/// A long value set in the monospaced font (a digest, a signature, an address): selectable, and wrapped anywhere,
/// since it has no spaces to wrap at and must never make the detail wider than the sheet.
/// The list of releases: without a grid or frame the style shows no focus on it, so it draws a ring of its own
/// while it has the keyboard.
class ReleasesTable final : public QTableView {
protected:
    void paintEvent(QPaintEvent* event) override {
        QTableView::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(viewport());
        kit::paintFocusRing(painter, QRectF(viewport()->rect()), 6, kit::color(kit::Tone::accent, palette()));
    }
    // paintEvent() decides by hasFocus() whether to draw the ring, so gaining or losing focus has
    // to repaint the whole viewport; otherwise the ring could come late or be left standing over
    // rows that weren't redrawn.
    void focusInEvent(QFocusEvent* event) override {
        QTableView::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QTableView::focusOutEvent(event);
        viewport()->update();
    }
};

// Read-only text that takes the full height its wrapped text needs at the width it is given.
// heightForWidth() measures, and resizeEvent() fixes the height to the result; with both scroll
// bars off, a box lower than that would hide its last lines.
class LongValueView final : public QTextEdit {
public:
    LongValueView(const QString& name, const QString& text) {
        setAccessibleName(name);
        setReadOnly(true);
        // Only read: Tab goes on from it, and Ctrl+Tab as from every text box.
        setTabChangesFocus(true);
        kit::letControlTabLeave(*this);
        setAcceptRichText(false);
        setPlainText(text);
        setFont(kit::monospacedFont(11));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        document()->setDocumentMargin(0);
        // The card shows through; a style sheet would keep the text's colour of the palette it was set in.
        viewport()->setAutoFillBackground(false);
        QPalette clear = palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        setPalette(clear);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(60);
    }

    bool hasHeightForWidth() const override { return true; }
    // Lays the text out in a document of its own, so trying a width doesn't disturb the one on
    // screen. Margin, font and wrap mode must match those set in the constructor, or the measured
    // height would be off. The height is rounded up: 41.3 becomes 42, so the last line isn't
    // clipped.
    int heightForWidth(int width) const override {
        QTextDocument measure;
        measure.setDocumentMargin(0);
        measure.setDefaultFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(option);
        measure.setPlainText(toPlainText());
        measure.setTextWidth(width);
        return static_cast<int>(std::ceil(measure.size().height()));
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    QSize minimumSizeHint() const override { return QSize(60, fontMetrics().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        // setFixedHeight() causes another resize, but the chain ends there: the height needed
        // depends on the width, not on the height. A box 300 wide and 20 high that needs 45 is set
        // to 45, and the next event finds 45 and does nothing.
        const int needed = heightForWidth(width());
        if (height() != needed)
            setFixedHeight(needed);
    }
};

// Lays the facts out as a grid of two columns, one row each, label first and value second. The
// value widget is named by its row from zero (fact0, fact1), so reordering the facts changes which
// value a name finds.
QWidget* factsCard(const std::vector<screens::FactRow>& facts) {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(8);
    layout->setHorizontalSpacing(16);
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* label = kit::secondaryLabel(kit::qs(facts[i].label), 12);
        label->setWordWrap(false);
        QWidget* value = nullptr;
        if (facts[i].monospaced) {
            value = new LongValueView(kit::qs(facts[i].label), kit::qs(facts[i].value));
        } else {
            auto* label = kit::makeLabel(kit::qs(facts[i].value), 12, kit::Weight::regular);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value = label;
        }
        value->setObjectName(QStringLiteral("fact%1").arg(row));
        layout->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        layout->addWidget(value, row, 1);
    }
    layout->setColumnStretch(1, 1);
    auto* card = new kit::CardView(grid, QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("factsCard"));
    card->setCorner(12);
    return card;
}

} // namespace

HistoryController::HistoryController(const ScreenContext& context, const Uuid& projectID, QWidget* parent)
    : QDialog(parent), context_(context), projectID_(projectID) {
    setObjectName(QStringLiteral("historySheet"));
    setWindowTitle(QStringLiteral("History"));
    buildLayout();
    // Started last: render() uses the table, its model, the detail's layout and the feed button,
    // which buildLayout() creates.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] { render(); });
}

HistoryController::~HistoryController() = default;

void HistoryController::buildLayout() {
    // This sets the least and the largest size alike. If SheetPlacement caps the sheet lower, the
    // loss falls on the detail, which has the stretch and scrolls, while the table keeps its own
    // fixed height.
    setFixedSize(700, 680);
    const std::optional<Project> project = context_.model.project(projectID_);
    // Taken once, while building: the segments are made from these names, and render() later turns
    // a segment's number back into a filter through the same list, so the two must stay in step.
    filterNames_ = screens::historyFilterNames(project, context_.model.history(projectID_));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 26, 0, 18);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(26, 0, 26, 0);
    header->setSpacing(12);
    auto* title =
        kit::titleLabel(kit::qs(project ? text::sentence("{} releases", project->name) : std::string("App releases")));
    title->setObjectName(QStringLiteral("titleLabel"));
    header->addWidget(title, 1);
    QStringList filterTitles;
    for (const std::string& name : filterNames_)
        filterTitles << kit::qs(name);
    auto* filter = new kit::SegmentedControl(filterTitles);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setAccessibleName(QStringLiteral("Show"));
    filter->nameSegments(QStringLiteral("filterSegment"));
    filter->shortenTitles(kit::nameSegmentWidth);
    // The title keeps the rest of the row, however many tracks and however long their names.
    filter->setMaximumWidth(filterWidth);
    // Selected before the callback is set, so the first segment can't reach filterChanged() while
    // the table doesn't exist yet.
    filter->setSelected(0);
    filter->setOnChange([this](int id) { filterChanged(id); });
    filter->setVisible(!filterNames_.empty());
    header->addWidget(filter);
    root->addLayout(header);
    root->addSpacing(18);

    tableView_ = new ReleasesTable;
    tableView_->setObjectName(QStringLiteral("releasesTable"));
    tableView_->setAccessibleName(QStringLiteral("Releases"));
    // Tab leaves the table for the detail's buttons; the arrow keys move between releases.
    tableView_->setTabKeyNavigation(false);
    tableModel_ = new HistoryTableModel(this);
    // Setting a model gives the view a new selection model, so this comes before the connection to
    // selectionModel() below.
    tableView_->setModel(tableModel_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setShowGrid(false);
    tableView_->setAlternatingRowColors(false);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(28);
    tableView_->horizontalHeader()->setHighlightSections(false);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->setWordWrap(false);
    tableView_->setFixedHeight(190);
    tableView_->viewport()->setAutoFillBackground(false);
    // Gives the model its columns; render() fills the list later and passes these same columns
    // back. The widths below can be set only once the header has these sections.
    tableModel_->reset(&entries_, screens::historyColumns(!filterNames_.empty()));
    const auto columns = tableModel_->columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        tableView_->setColumnWidth(static_cast<int>(i), columns[i].width);
    connect(tableView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // No current row, as in an emptied table, is passed over: selectedID_ stays, and
                // render() can look the entry up again.
                if (current.isValid())
                    selectRow(current.row());
            });
    auto* tableCard = new kit::CardView(tableView_, QMargins(2, 4, 2, 4));
    tableCard->setCorner(12);
    tableCard->setStroke(std::nullopt);
    auto* tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(26, 0, 26, 0);
    tableRow->addWidget(tableCard);
    root->addLayout(tableRow);
    root->addSpacing(8);

    auto* detailPage = new QWidget;
    detail_ = new QVBoxLayout(detailPage);
    detail_->setContentsMargins(26, 14, 26, 18);
    detail_->setSpacing(10);
    detail_->setAlignment(Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds
    scroll->setObjectName(QStringLiteral("detail"));
    scroll->setWidget(detailPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    detailPage->setAutoFillBackground(false);
    root->addWidget(scroll, 1);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);
    root->addWidget(separator);
    root->addSpacing(16);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(26, 0, 26, 0);
    bottom->setSpacing(10);
    updateFeedButton_ = kit::pushButton(QStringLiteral("Update Feed\u2026"), kit::ControlSize::regular);
    updateFeedButton_->setObjectName(QStringLiteral("updateFeedButton"));
    connect(updateFeedButton_, &QPushButton::clicked, this, [this] { updateFeed(); });
    auto* doneButton = kit::pushButton(QStringLiteral("Done"), kit::ControlSize::large, true);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    doneButton->setDefault(true);
    connect(doneButton, &QPushButton::clicked, this, [this] { close(); });
    bottom->addWidget(updateFeedButton_);
    bottom->addWidget(kit::flexibleSpace());
    bottom->addWidget(doneButton);
    root->addLayout(bottom);
}

void HistoryController::render() {
    static const FeedHistory empty;
    // Only a history that differs from the one listed is copied and listed again.
    const bool changed = context_.model.histories.read([&](const std::map<Uuid, FeedHistory>& all) {
        const auto found = all.find(projectID_);
        const FeedHistory& now = found == all.end() ? empty : found->second;
        // history_ is null the first time, so even an empty history is stored then; the code below
        // relies on that when it calls history_->entryRefs().
        if (history_ && *history_ == now)
            return false;
        // A copy of its own, so the entries built from it don't depend on the model's map after
        // the read ends.
        history_ = std::make_shared<const FeedHistory>(now);
        return true;
    });
    const bool listed = changed || listedFilter_ != filterSegment_;
    if (listed) {
        listedFilter_ = filterSegment_;
        ++listBuilds_;
        entries_ = screens::filteredHistoryEntries(history_->entryRefs(),
                                                   screens::historyFilter(filterNames_, filterSegment_));
        // The entries were replaced, so the model announces a reset; that also clears the table's
        // current row, which is set again further down.
        tableModel_->reset(&entries_, tableModel_->columns());
    }
    // The selected entry is looked up by its id only when the list changed; otherwise its row still holds it.
    int row = listed ? -1 : selectedRow_;
    // An id made of "r-" and a UUID loses its first 2 characters and is parsed, then compared as a
    // value with the id of each entry's release. Any other id is compared as text, and only with
    // entries that hold an item. The loop ends at the first match.
    if (row < 0 && selectedID_) {
        // Releases are told apart by their ids, without making a text per row.
        const std::optional<Uuid> release =
            selectedID_->starts_with("r-") ? Uuid::parse(std::string_view(*selectedID_).substr(2)) : std::nullopt;
        for (std::size_t i = 0; i < entries_.size() && row < 0; ++i) {
            const HistoryEntryRef& entry = entries_[i];
            const bool same = release ? entry.release != nullptr && entry.release->id == *release
                                      : entry.item != nullptr && entry.id() == *selectedID_;
            if (same)
                row = static_cast<int>(i);
        }
    }
    // The entry was deleted or filtered out, or nothing was selected yet: the first row takes
    // over. An empty list leaves row at -1 and selectedID_ untouched, so the entry is found again
    // if a later list holds it.
    if (row < 0 && !entries_.empty())
        row = 0;
    selectedRow_ = row;
    if (row >= 0) {
        const QModelIndex index = tableModel_->index(row, 0);
        // Moving the current row calls selectRow() through the signal connected in buildLayout().
        // selectedRow_ is already set, so with an unchanged id that call returns at once; with a
        // new id it draws the detail, and the renderDetail() below then finds its key unchanged.
        if (tableView_->selectionModel()->currentIndex().row() != row ||
            !tableView_->selectionModel()->isRowSelected(row))
            tableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
        selectedID_ = entries_[static_cast<std::size_t>(row)].id();
    }
    // Done on every render, not just after a new list, because the lock and the feeds that need an
    // update can change without the history.
    refreshUpdateFeedButton();
    renderDetail();
}

void HistoryController::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size()))
        return;
    const std::string id = entries_[static_cast<std::size_t>(row)].id();
    // Nothing new: this ends the call that render() or the lines below cause through the table's
    // signal.
    if (selectedID_ == id && selectedRow_ == row)
        return;
    // Stored before the table is touched, because setCurrentIndex() comes back here through the
    // signal and must find the selection already in place.
    selectedID_ = id;
    selectedRow_ = row;
    if (tableView_->selectionModel()->currentIndex().row() != row)
        tableView_->selectionModel()->setCurrentIndex(tableModel_->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    renderDetail();
    refreshUpdateFeedButton();
}

void HistoryController::filterChanged(int segment) {
    filterSegment_ = segment;
    // render() sees that the segment differs from listedFilter_ and lists again; the selected
    // entry is kept if the new filter still shows it.
    render();
}

// The pointer leads into entries_ and is good until the list is rebuilt; work that outlasts the
// current call must copy what it needs, as reveal() does. Null when no row of the list is
// selected.
const HistoryEntryRef* HistoryController::selectedRow() const {
    if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(entries_.size()))
        return nullptr;
    return &entries_[static_cast<std::size_t>(selectedRow_)];
}

std::optional<std::string> HistoryController::lockMessage() const {
    if (const auto lock = context_.model.releaseLock(projectID_))
        return std::string(lock->what());
    return std::nullopt;
}

// Both the button's look and its click come through here, so a click acts on what is pending at
// that moment, not on what was pending when the button was drawn. An entry without a release
// passes null, as does no selection.
std::optional<FeedKey> HistoryController::pendingFeed() const {
    const HistoryEntryRef* selected = selectedRow();
    return screens::historyPendingFeed(context_.model.feedsNeedingUpdate(projectID_),
                                       selected ? selected->release : nullptr);
}

void HistoryController::refreshUpdateFeedButton() {
    const std::optional<FeedKey> pending = pendingFeed();
    const std::optional<std::string> trackName =
        pending ? context_.model.feedTrackName(pending->separateFeedURL, projectID_) : std::nullopt;
    const screens::UpdateFeedButton button = screens::updateFeedButton(pending, trackName, lockMessage());
    // A track's name gives way in the middle, so the buttons beside it keep their room.
    const QString title =
        trackName ? kit::fittedTitle(updateFeedButton_->font(), updateFeedTitleRoom, QStringLiteral("Update "),
                                     kit::oneLine(kit::qs(*trackName)), QStringLiteral(" Feed\u2026"))
                  : kit::qs(button.title);
    updateFeedButton_->setText(kit::actionTitle(title));
    // The full title, since the one shown may have been shortened in the middle.
    updateFeedButton_->setAccessibleName(kit::oneLine(kit::qs(button.title)));
    updateFeedButton_->setEnabled(button.enabled);
    updateFeedButton_->setToolTip(kit::plainToolTip(kit::qs(button.tooltip)));
}

void HistoryController::renderDetail() {
    // A rebuilt detail comes after the table again, not after the sheet's buttons.
    const kit::Rebuilding rebuilding(*this);
    buildDetail();
}

void HistoryController::buildDetail() {
    const HistoryEntryRef* selected = selectedRow();
    const std::optional<std::string> lock = lockMessage();
    // The detail, and the notes being typed in it, stay unless the entry, its record or the lock changed.
    screens::HistoryDetailKey key = screens::historyDetailKey(selected, lock);
    if (renderedDetail_ && *renderedDetail_ == key)
        return;
    // Remembered for the next call to compare against. The lock's text is part of the key, so
    // buttons disabled by a lock are rebuilt when it goes.
    renderedDetail_ = std::move(key);
    ++detailBuilds_;
    screens::clearLayout(*detail_);
    // The old notes box was cleared away with the layout. The pointer stays null for the empty and
    // the imported kind, and saveNotes() checks for that.
    notesView_ = nullptr;

    const screens::HistoryDetail shown = screens::historyDetail(selected, lock);
    if (shown.kind == screens::HistoryDetail::Kind::empty) {
        auto* none = kit::secondaryLabel(QStringLiteral("No releases yet."), 13);
        none->setObjectName(QStringLiteral("noReleases"));
        detail_->addWidget(none);
        return;
    }

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* heading = kit::makeLabel(kit::qs(shown.heading), 18, kit::Weight::bold);
    heading->setObjectName(QStringLiteral("detailHeading"));
    heading->setWordWrap(false);
    header->addWidget(heading, 0, Qt::AlignBaseline);
    auto* build = kit::secondaryLabel(kit::qs(shown.buildLine), 13);
    build->setWordWrap(false);
    header->addWidget(build, 0, Qt::AlignBaseline);
    if (shown.trackPill)
        header->addWidget(screens::trackPill(kit::qs(*shown.trackPill), 11, 7), 0, Qt::AlignVCenter);
    header->addStretch(1);
    detail_->addLayout(header);
    detail_->addSpacing(6);

    if (shown.kind == screens::HistoryDetail::Kind::imported) {
        detail_->addWidget(kit::secondaryLabel(
            QStringLiteral("Imported from the live feed. Quillmark keeps it in the feed exactly as it was."), 12.5));
        if (shown.notes)
            detail_->addWidget(kit::bodyLabel(kit::qs(*shown.notes)));
        detail_->addWidget(factsCard(shown.facts));
        detail_->addWidget(sectionLabel(QStringLiteral("Feed XML")));
        auto* xml = new kit::DetailsTextView(kit::qs(shown.feedXML), std::nullopt, 140);
        xml->setObjectName(QStringLiteral("feedXML"));
        detail_->addWidget(xml);
        return;
    }

    detail_->addWidget(sectionLabel(QStringLiteral("Release notes")));
    notesView_ = new PlaceholderTextView;
    notesView_->setObjectName(QStringLiteral("notesView"));
    notesView_->setAccessibleName(QStringLiteral("Release notes"));
    notesView_->setFont(kit::systemFont(13));
    notesView_->setTextInsets(10, 10);
    notesView_->setPlainText(kit::qs(shown.editorText));
    notesView_->setReadOnly(!shown.editable);
    notesView_->setFixedHeight(104);
    auto* notesCard = new kit::CardView(notesView_, QMargins(2, 2, 2, 2));
    notesCard->setFill({kit::Tone::textBackground, 1.0});
    notesCard->setCorner(10);
    detail_->addWidget(notesCard);
    detail_->addWidget(notesView_->pasteNotice());

    if (shown.lockMessage) {
        auto* lockRow = new QHBoxLayout;
        lockRow->setSpacing(6);
        lockRow->addWidget(screens::symbolLabel("lock.fill", Tone::orange, 12), 0, Qt::AlignTop);
        auto* message = kit::secondaryLabel(kit::qs(*shown.lockMessage), 12);
        message->setObjectName(QStringLiteral("lockMessage"));
        lockRow->addWidget(message, 1);
        detail_->addLayout(lockRow);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* save = kit::pushButton(QStringLiteral("Save Notes"), kit::ControlSize::regular);
    save->setObjectName(QStringLiteral("saveNotesButton"));
    // The handlers capture no release. Each looks up the selected row when clicked, so it works on
    // the current record even after the list was rebuilt under an unchanged detail.
    connect(save, &QPushButton::clicked, this, [this] { saveNotes(); });
    auto* feed = kit::pushButton(kit::qs(shown.feedButtonTitle), kit::ControlSize::regular);
    feed->setObjectName(QStringLiteral("feedButton"));
    connect(feed, &QPushButton::clicked, this, [this] { toggleFeed(); });
    auto* uploadButton = kit::pushButton(QStringLiteral("Upload Files\u2026"), kit::ControlSize::regular);
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    uploadButton->setVisible(!shown.uploadHidden);
    connect(uploadButton, &QPushButton::clicked, this, [this] { upload(); });
    auto* finder = kit::pushButton(QStringLiteral("Show in Finder"), kit::ControlSize::regular);
    finder->setObjectName(QStringLiteral("showInFinderButton"));
    connect(finder, &QPushButton::clicked, this, [this] { reveal(); });
    // A lock bars changes to the notes and the feed, with the reason as tooltip; uploading and
    // showing the files stay available.
    for (QPushButton* locked : {save, feed}) {
        locked->setEnabled(!shown.lockMessage);
        locked->setToolTip(shown.lockMessage ? kit::plainToolTip(kit::qs(*shown.lockMessage)) : QString());
    }
    buttons->addWidget(save);
    buttons->addWidget(feed);
    buttons->addWidget(kit::flexibleSpace());
    buttons->addWidget(uploadButton);
    buttons->addWidget(finder);
    detail_->addLayout(buttons);
    detail_->addSpacing(10);

    detail_->addWidget(sectionLabel(QStringLiteral("Details")));
    detail_->addWidget(factsCard(shown.facts));
}

void HistoryController::saveNotes() {
    const HistoryEntryRef* selected = selectedRow();
    if (selected == nullptr || selected->release == nullptr || notesView_ == nullptr)
        return;
    // The callback holds the model rather than the sheet, since saving may finish after the sheet
    // has closed; an error is still shown then.
    AppModel* model = &context_.model;
    context_.model.startTask(screens::thenReport(context_.model.saveNotes(*selected->release, notesView_->text()),
                                                 [model](std::exception_ptr error) {
                                                     if (error)
                                                         model->presentError(error);
                                                 }));
}

void HistoryController::toggleFeed() {
    const HistoryEntryRef* selected = selectedRow();
    if (selected == nullptr || selected->release == nullptr)
        return;
    // Any status other than inFeed counts as out of the feed, so the click puts the release in.
    const FeedStatus other =
        selected->release->feedStatus == FeedStatus::inFeed ? FeedStatus::removed : FeedStatus::inFeed;
    context_.model.startTask(context_.model.setFeedStatus(*selected->release, other));
}

void HistoryController::reveal() {
    const HistoryEntryRef* selected = selectedRow();
    if (selected == nullptr || selected->release == nullptr)
        return;
    // Copies for the background lookup: by the time it runs, the list may have been rebuilt or the
    // sheet be gone. The shared pointer keeps the store alive that long.
    const Release release = *selected->release;
    std::shared_ptr<FileStore> store = context_.model.env.store;
    Workspace* workspace = &context_.workspace;
    const Uuid projectID = projectID_;
    auto find = [store, projectID, release]() -> std::optional<std::filesystem::path> {
        // The archive comes first; the staged folder is the second choice, and is taken only if it
        // still exists. With neither, nothing is revealed.
        if (auto archive = store->listArchiveFiles(projectID, release.build))
            return archive;
        // Given an error code, exists() answers false on a failure, such as a path that can't be
        // read, instead of throwing.
        std::error_code error;
        if (release.stagedFolder && std::filesystem::exists(*release.stagedFolder, error))
            return std::filesystem::path(*release.stagedFolder);
        return std::nullopt;
    };
    // A coroutine's parameters are copied into its frame, but a lambda's captures stay in the
    // lambda object, which is gone when reveal() returns. That is why the lookup and the workspace
    // are passed in, not captured.
    auto work = [](decltype(find) lookup, Workspace* desktop) -> Task<void> {
        const std::optional<std::filesystem::path> item = co_await background(std::move(lookup));
        if (item)
            desktop->reveal(*item);
    };
    context_.model.startTask(work(std::move(find), workspace));
}

void HistoryController::upload() {
    const HistoryEntryRef* selected = selectedRow();
    if (selected == nullptr || selected->release == nullptr)
        return;
    // Everything needed later is read before close(); after it no member of the sheet is used.
    // Closing first also keeps whatever showUpload() opens from coming up over this sheet.
    const Uuid releaseID = selected->release->id;
    AppModel& model = context_.model;
    const Uuid projectID = projectID_;
    close();
    model.showUpload(projectID, releaseID);
}

void HistoryController::updateFeed() {
    const std::optional<FeedKey> pending = pendingFeed();
    if (!pending)
        return;
    // The update may outlast the sheet: the QPointer turns null when the sheet is destroyed, and
    // the callback then closes nothing. After an error the sheet stays open and the error is
    // presented.
    QPointer<HistoryController> self(this);
    AppModel* model = &context_.model;
    context_.model.startTask(
        screens::thenReport(screens::ignoringResult(model->stageFeedUpdate(projectID_, pending->separateFeedURL)),
                            [self, model](std::exception_ptr error) {
                                if (error) {
                                    model->presentError(error);
                                    return;
                                }
                                if (self)
                                    self->close();
                            }));
}

} // namespace qm
