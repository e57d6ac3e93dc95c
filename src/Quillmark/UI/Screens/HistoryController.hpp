#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/ReleaseScreens/HistorySheetState.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace qm {

class HistoryTableModel;
class PlaceholderTextView;

/// The "History" sheet of one app: every release and every item imported from its live feed, newest build first,
/// narrowed to a track if the user wishes, with the selected entry's detail. A release's notes can be edited and
/// saved, a release taken out of the feed or put back, its files shown or uploaded, and a fresh feed staged.
class HistoryController final : public QDialog {
public:
    HistoryController(const ScreenContext& context, const Uuid& projectID, QWidget* parent = nullptr);
    ~HistoryController() override;

    const std::vector<HistoryEntryRef>& entries() const { return entries_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    /// How many times the list and the detail were rebuilt.
    int listBuilds() const { return listBuilds_; }
    int detailBuilds() const { return detailBuilds_; }
    QTableView* tableView() const { return tableView_; }

    void render();
    void selectRow(int row);
    void filterChanged(int segment);
    void saveNotes();
    void toggleFeed();
    void reveal();
    void upload();
    void updateFeed();

private:
    void buildLayout();
    void renderDetail();
    void buildDetail();
    void refreshUpdateFeedButton();
    const HistoryEntryRef* selectedRow() const;
    std::optional<std::string> lockMessage() const;
    std::optional<FeedKey> pendingFeed() const;

    ScreenContext context_;
    Uuid projectID_;
    std::vector<std::string> filterNames_;
    int filterSegment_ = 0;
    /// The history the list points into; replaced only when the model's differs.
    std::shared_ptr<const FeedHistory> history_;
    int listedFilter_ = -1;
    std::vector<HistoryEntryRef> entries_;
    std::optional<std::string> selectedID_;
    int selectedRow_ = -1; ///< the selected entry's row in `entries_`
    std::optional<screens::HistoryDetailKey> renderedDetail_;
    int listBuilds_ = 0;
    int detailBuilds_ = 0;

    QTableView* tableView_ = nullptr;
    HistoryTableModel* tableModel_ = nullptr;
    QVBoxLayout* detail_ = nullptr;
    PlaceholderTextView* notesView_ = nullptr;
    QPushButton* updateFeedButton_ = nullptr;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
