#pragma once

// Qt first: moc reads these headers, and it parses the standard library only after Qt has set it up.
#include <QDialog>

#include "Platform/Concurrency/Task.hpp"
#include "ProjectIntegration/SchemeChoices.hpp"
#include "Quillmark/UI/AppSettings/AddTrackDrafts.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace qm {

class ChannelCodeBox;

namespace kit {
class SegmentedControl;
}

/// "Add a Track to <app>": a release line with its own scheme, configuration and format, as a channel of the app's
/// feed (with the code testers need) or as a feed of its own (with the one project change that needs, reviewed as a
/// diff and written with a backup). 580 × 600 points, a sheet of App Settings.
class AddTrackView final : public QDialog {
    Q_OBJECT

public:
    using OnAdded = std::function<void(const Track&)>;

    static constexpr int sheetWidth = 580;
    static constexpr int sheetHeight = 600;

    /// `project` is the model's stored record, `choices` App Settings' scheme choices; `onAdded` gets the track the
    /// model stored, before the sheet closes.
    AddTrackView(ScreenContext context, Project project, std::optional<SchemeChoices> choices, OnAdded onAdded,
                 QWidget* parent = nullptr);
    ~AddTrackView() override;

    const AddTrackDrafts& drafts() const { return drafts_; }
    const addtrack::Facts& facts() const { return facts_; }

    // Actions.
    void setName(const std::string& name);
    void setDestination(AddTrackDestination destination);
    void setFolder(const std::string& folder);
    void setChannel(const std::string& typed);
    void setConfiguration(const std::string& configuration);
    void reviewChange();
    void add();

private:
    void render();
    /// The project change a separate feed needs for this configuration, planned against the project as it is now.
    static Task<std::optional<SetupPlan>> planFeedChange(AppModel& model, Project project, std::string configuration,
                                                         Url feed);
    void finishAdd(const std::optional<std::string>& failure);

    ScreenContext context_;
    addtrack::Facts facts_;
    OnAdded onAdded_;
    AddTrackDrafts drafts_;

    QLabel* title_;
    QLineEdit* nameField_;
    QComboBox* schemePicker_;
    QComboBox* configurationPicker_;
    kit::SegmentedControl* formatPicker_;
    QRadioButton* channelChoice_;
    QRadioButton* separateChoice_;
    QWidget* channelRow_;
    QLineEdit* channelField_;
    QWidget* folderRow_;
    QLineEdit* folderField_;
    ChannelCodeBox* codeBox_;
    QWidget* changeBox_;
    QLabel* changeSummary_;
    QLabel* noFreeConfiguration_; ///< shown while every configuration builds something already
    QPlainTextEdit* diffText_;
    QLabel* nothingToChange_;
    QPushButton* reviewButton_;
    QLabel* explanation_;
    QLabel* error_;
    QPushButton* addButton_;
    QFormLayout* form_;
    /// The reading of the project for the change's review: stopped when the sheet goes.
    OwnedTask review_;
};

} // namespace qm
