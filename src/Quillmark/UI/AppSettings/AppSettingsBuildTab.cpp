// The Build tab ("Tracks" once the app has tracks): scheme, configuration, format and Xcode of the Stable track or
// of the selected track, the list of tracks above the form, and adding and removing tracks.
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/AppSettings/ChannelCodeBox.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ChoiceGroup.hpp"
#include "Quillmark/UI/Kit/ChoiceLook.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

using appsettings::naturalSize;
using appsettings::plainOptions;
using appsettings::SettingsRow;

namespace {

/// The faint fill of the track list, which unchosen rows show.
constexpr kit::Shade trackListFill{kit::Tone::label, 0.05};

/// One row of the track list: the name (with "· default" for Stable) over a one-line subtitle. The rows are one
/// choice (`kit::oneChoice`); the chosen row is filled as a chosen segment is (`kit::choiceLook`), its texts in the
/// fill's text colour.
class TrackRow final : public QAbstractButton {
public:
    // Lays labels over a checkable button. The button itself has no text, so the accessible name
    // is set separately for screen readers.
    TrackRow(const QString& name, bool isDefault, const QString& subtitle) {
        setAccessibleName(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // As wide as the list, however long the name: the name and subtitle elide instead.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(2);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(4);
        auto* title = kit::oneLineLabel(name, 13, kit::Weight::semibold);
        // Its whole width where there is room, so "· default" follows it; shortened where there isn't.
        title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Mouse events pass through the labels to the button beneath, so a click on the text
        // chooses the row like a click beside it.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        titleLine->addWidget(title);
        if (isDefault) {
            auto* mark = kit::secondaryLabel(QStringLiteral("· default"), 13);
            // Kept on one line: in a narrow row the name gives way, not this mark.
            mark->setWordWrap(false);
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            titleLine->addWidget(mark);
        }
        titleLine->addStretch(1);
        column->addLayout(titleLine);
        auto* sub = new kit::ElidedLabel(Qt::ElideRight, subtitle);
        sub->setObjectName(QStringLiteral("trackSubtitle"));
        sub->setFont(kit::systemFont(11.5));
        // The fainter text role, one of the two that showChoice() recolours. A label with another
        // role would keep its colour on the chosen row's fill.
        sub->setForegroundRole(QPalette::PlaceholderText);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(sub);
        // toggled comes both from a click and from setChecked, and also for the row that loses the
        // choice, so both rows get their text colours updated.
        connect(this, &QAbstractButton::toggled, this, [this] { showChoice(); });
    }

    // The vertical size policy is Fixed, so the height given here is the row's height: two lines
    // of text with 2 between them and 10 above and below.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Fills only the chosen row; the others leave the list's own fill visible. The focus ring is
    // drawn 2 inside the edge, as a widget can't paint beyond its rectangle, and on the chosen row
    // it takes the text colour, which is meant to be read on that fill.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const kit::ChoiceLook look = lookHere();
        if (isChecked())
            p.fillRect(rect(), isEnabled() ? look.chosenFill : look.disabledChosenFill);
        if (hasFocus())
            kit::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 6,
                                isChecked() ? look.chosenText : kit::color(kit::Tone::accent, palette()));
    }

    // A new palette or a change of enabled state alters which text colours apply, so both lead to
    // showChoice(). Its own setPalette call arrives here as well, which is what the showing_ guard
    // is for.
    void changeEvent(QEvent* event) override {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
            showChoice();
    }

private:
    /// The palette the row is shown in, without the colours it gives its own texts.
    QPalette shownIn() const { return parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette(); }

    // Worked out from the surrounding palette and the list's fill, which is what lies behind a
    // row, not from the row's own palette with its changed text colours.
    kit::ChoiceLook lookHere() const {
        const QPalette palette = shownIn();
        return kit::choiceLook(palette, kit::opaqueFill(trackListFill, palette));
    }

    /// The chosen row's texts (title, "· default", subtitle) take the fill's text colour; the others the palette's.
    void showChoice() {
        // setPalette below sends a palette change straight back through changeEvent(); without
        // this check the method would enter itself again before it had finished.
        if (showing_)
            return;
        showing_ = true;
        // Starts from the parent's palette each time. Starting from the row's own would leave the
        // chosen text colour on a row that is no longer chosen.
        QPalette own = shownIn();
        // A disabled row keeps the palette's colours even when chosen, to go with the separate
        // disabled fill that paintEvent() uses.
        if (isChecked() && isEnabled()) {
            const QColor text = lookHere().chosenText;
            for (const auto group : {QPalette::Active, QPalette::Inactive})
                for (const auto role : {QPalette::WindowText, QPalette::PlaceholderText})
                    own.setColor(group, role, text);
        }
        // An equal palette isn't set again, which spares a round of change events through the
        // labels.
        if (own != palette())
            setPalette(own);
        showing_ = false;
        // The fill depends on the checked and enabled state, so the row is repainted even when its
        // palette stayed the same.
        update();
    }

    // True only while showChoice() runs.
    bool showing_ = false;
};

// Passes each option's selectable flag along with its label and name. Both the Stable scheme
// picker and the selected track's use it, so they offer the same list.
std::vector<appsettings::PickerOption> schemePickerOptions(const AppSettingsDrafts& drafts) {
    std::vector<appsettings::PickerOption> options;
    for (const auto& option : appsettings::schemeOptions(drafts))
        options.push_back({option.label, option.name, option.selectable});
    return options;
}

} // namespace

// Makes the rows for Stable and for a selected track in one form, each registered under its
// SettingsRow. The page is made without values: renderBuild() fills it from the drafts, and the
// handlers here only change the drafts through editDrafts.
QWidget* AppSettingsView::makeBuildPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("buildPage"));
    auto* form = makeForm(page);

    auto* scheme = new QWidget;
    auto* schemeLine = new QHBoxLayout(scheme);
    schemeLine->setContentsMargins(0, 0, 0, 0);
    schemeLine->setSpacing(8);
    schemePicker_ = appsettings::popUp(QStringLiteral("Scheme"), "scheme");
    // activated is sent for the user's choice, not when renderBuild() refills the list. The value
    // is read before the edit, so nothing the edit does to the picker can alter it.
    connect(schemePicker_, &QComboBox::activated, this, [this](int index) {
        const auto value = appsettings::pickerValue(*schemePicker_, index);
        editDrafts([&](AppSettingsDrafts& d) { d.scheme = value; });
    });
    schemeLine->addWidget(schemePicker_);
    // This button and the spinner after it share one place in the line: renderBuild() shows the
    // spinner while choices are loading and the button otherwise.
    refreshButton_ = appsettings::symbolButton("arrow.clockwise", QStringLiteral("Refresh from Xcode"), "refresh");
    connect(refreshButton_, &QPushButton::clicked, this, &AppSettingsView::refreshChoices);
    schemeLine->addWidget(refreshButton_);
    refreshSpinner_ = new kit::Spinner(14);
    refreshSpinner_->setObjectName(QStringLiteral("refreshing"));
    schemeLine->addWidget(refreshSpinner_);
    schemeLine->addStretch(1);
    addRow(form, SettingsRow::scheme, QStringLiteral("Scheme"), scheme);

    configurationPicker_ = appsettings::popUp(QStringLiteral("Configuration"), "configuration");
    connect(configurationPicker_, &QComboBox::activated, this, [this](int index) {
        const auto value = appsettings::pickerValue(*configurationPicker_, index);
        editDrafts([&](AppSettingsDrafts& d) { d.configuration = value; });
    });
    addRow(form, SettingsRow::configuration, QStringLiteral("Configuration"), naturalSize(configurationPicker_));

    // The order of the segments is the mapping: 0 is ZIP, 1 is DMG. renderBuild() turns the format
    // back into an index the same way, and the track's format picker follows the same order.
    formatPicker_ = new kit::SegmentedControl({QStringLiteral("ZIP"), QStringLiteral("DMG")});
    formatPicker_->setObjectName(QStringLiteral("format"));
    formatPicker_->setAccessibleName(QStringLiteral("Format"));
    formatPicker_->nameSegments();
    formatPicker_->setOnChange([this](int index) {
        editDrafts([index](AppSettingsDrafts& d) { d.format = index == 1 ? ArchiveFormat::dmg : ArchiveFormat::zip; });
    });
    addRow(form, SettingsRow::format, QStringLiteral("Format"), naturalSize(formatPicker_));

    auto* xcode = new QWidget;
    auto* xcodeLine = new QHBoxLayout(xcode);
    xcodeLine->setContentsMargins(0, 0, 0, 0);
    xcodeName_ = kit::secondaryLabel(QString(), 13);
    xcodeName_->setObjectName(QStringLiteral("xcodeName"));
    xcodeName_->setWordWrap(false);
    xcodeLine->addWidget(xcodeName_);
    auto* chooseXcodeButton = appsettings::plainButton(QStringLiteral("Choose…"), "chooseXcode");
    connect(chooseXcodeButton, &QPushButton::clicked, this, &AppSettingsView::chooseXcode);
    xcodeLine->addWidget(chooseXcodeButton);
    // Clears the path, since an empty developerDir stands for no Xcode chosen for this app.
    // renderBuild() hides the button in that state, as there is nothing to reset.
    xcodeDefaultButton_ = appsettings::plainButton(QStringLiteral("Default"), "xcodeDefault");
    connect(xcodeDefaultButton_, &QPushButton::clicked, this,
            [this] { editDrafts([](AppSettingsDrafts& d) { d.developerDir.clear(); }); });
    xcodeLine->addWidget(xcodeDefaultButton_);
    xcodeLine->addStretch(1);
    addRow(form, SettingsRow::xcode, QStringLiteral("Xcode"), xcode);

    auto* tracks = new QWidget;
    auto* tracksLine = new QHBoxLayout(tracks);
    tracksLine->setContentsMargins(0, 0, 0, 0);
    tracksLine->setSpacing(10);
    auto* oneTrack = kit::secondaryLabel(QStringLiteral("One track: everyone gets every release."), 13);
    tracksLine->addWidget(oneTrack, 1);
    // Does the same as the button under the track list in makeTracksBlock(); the object names
    // differ so that the two can be told apart.
    auto* addTrack = appsettings::plainButton(QStringLiteral("Add Track…"), "addTrackRow");
    connect(addTrack, &QPushButton::clicked, this, &AppSettingsView::openAddTrack);
    tracksLine->addWidget(addTrack);
    addRow(form, SettingsRow::tracks, QStringLiteral("Tracks"), tracks);

    // The selected track's own rows.
    trackNameField_ = appsettings::textField(QStringLiteral("Name"), "trackName");
    // The selected track is looked up when the edit happens, not when the page is made, because
    // these rows serve whichever track is selected. Without a selected track the edit changes
    // nothing; the scheme, configuration and format handlers below follow the same rule.
    connect(trackNameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editDrafts([&](AppSettingsDrafts& d) {
            if (const auto index = appsettings::selectedTrackIndex(d))
                d.tracks[*index].name = text.toStdString();
        });
    });
    addRow(form, SettingsRow::trackName, QStringLiteral("Name"), trackNameField_);

    trackSchemePicker_ = appsettings::popUp(QStringLiteral("Scheme"), "trackScheme");
    connect(trackSchemePicker_, &QComboBox::activated, this, [this](int index) {
        const auto value = appsettings::pickerValue(*trackSchemePicker_, index);
        editDrafts([&](AppSettingsDrafts& d) {
            if (const auto selected = appsettings::selectedTrackIndex(d))
                d.tracks[*selected].scheme = value;
        });
    });
    addRow(form, SettingsRow::trackScheme, QStringLiteral("Scheme"), naturalSize(trackSchemePicker_));

    trackConfigurationPicker_ = appsettings::popUp(QStringLiteral("Configuration"), "trackConfiguration");
    connect(trackConfigurationPicker_, &QComboBox::activated, this, [this](int index) {
        const auto value = appsettings::pickerValue(*trackConfigurationPicker_, index);
        editDrafts([&](AppSettingsDrafts& d) {
            if (const auto selected = appsettings::selectedTrackIndex(d))
                d.tracks[*selected].configuration = value;
        });
    });
    addRow(form, SettingsRow::trackConfiguration, QStringLiteral("Configuration"),
           naturalSize(trackConfigurationPicker_));

    trackFormatPicker_ = new kit::SegmentedControl({QStringLiteral("ZIP"), QStringLiteral("DMG")});
    trackFormatPicker_->setObjectName(QStringLiteral("trackFormat"));
    trackFormatPicker_->setAccessibleName(QStringLiteral("Format"));
    trackFormatPicker_->nameSegments();
    trackFormatPicker_->setOnChange([this](int index) {
        editDrafts([index](AppSettingsDrafts& d) {
            if (const auto selected = appsettings::selectedTrackIndex(d))
                d.tracks[*selected].format = index == 1 ? ArchiveFormat::dmg : ArchiveFormat::zip;
        });
    });
    addRow(form, SettingsRow::trackFormat, QStringLiteral("Format"), naturalSize(trackFormatPicker_));

    auto* goes = new QWidget;
    auto* goesColumn = new QVBoxLayout(goes);
    goesColumn->setContentsMargins(0, 0, 0, 0);
    goesColumn->setSpacing(2);
    goesToText_ = kit::bodyLabel(QString());
    goesToText_->setObjectName(QStringLiteral("goesTo"));
    // Selectable, so the text can be copied; it can't be edited, as a track's destination doesn't
    // change once it is added.
    goesToText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    goesColumn->addWidget(goesToText_);
    goesColumn->addWidget(
        kit::captionLabel(QStringLiteral("To send it somewhere else, remove the track and add it again.")));
    addRow(form, SettingsRow::goesTo, QStringLiteral("Goes to"), goes);
    return page;
}

// Makes the frame of the track list and the buttons under it. The list starts without rows;
// renderTracksBlock() puts them in and replaces them when the tracks change.
QWidget* AppSettingsView::makeTracksBlock() {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("tracksBlock"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* rows = new QWidget;
    trackRows_ = new QVBoxLayout(rows);
    trackRows_->setContentsMargins(0, 0, 0, 0);
    trackRows_->setSpacing(0);
    // No margins, so the fill of a chosen row reaches the sides of the card.
    auto* card = new kit::CardView(rows, QMargins(0, 0, 0, 0));
    card->setObjectName(QStringLiteral("trackList"));
    card->setCorner(12);
    card->setStroke(std::nullopt);
    // The same shade that TrackRow takes as its background when it works out its colours; the two
    // have to stay equal for the chosen row's look to fit the list.
    card->setFill(trackListFill);
    column->addWidget(card);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    auto* add = appsettings::plainButton(QStringLiteral("Add Track…"), "addTrack");
    add->setFont(kit::systemFont(11.5));
    connect(add, &QPushButton::clicked, this, &AppSettingsView::openAddTrack);
    controls->addWidget(add);
    // An eliding button, because its title holds the track's name, which can be of any length.
    // renderTracksBlock() sets the title.
    removeTrackButton_ = new kit::ElidingButton;
    removeTrackButton_->setObjectName(QStringLiteral("removeTrack"));
    // Push buttons in a QDialog are auto-default, so the Return key could otherwise press this one
    // and ask to remove a track.
    removeTrackButton_->setAutoDefault(false);
    removeTrackButton_->setMinimumHeight(26);
    removeTrackButton_->setFont(kit::systemFont(11.5));
    kit::setTextTone(*removeTrackButton_, kit::Tone::red);
    connect(removeTrackButton_, &QPushButton::clicked, this, &AppSettingsView::askToRemoveTrack);
    controls->addWidget(removeTrackButton_);
    controls->addStretch(1);
    column->addLayout(controls);
    return block;
}

// Writes the drafts into the tab. The stored project gives only its name here, for the texts that
// mention the app; the settings shown are the drafts', saved or not.
void AppSettingsView::renderBuild(const Project& stored) {
    appsettings::setPickerOptions(*schemePicker_, schemePickerOptions(drafts_), drafts_.scheme);
    refreshButton_->setVisible(!drafts_.loadingChoices);
    refreshSpinner_->setVisible(drafts_.loadingChoices);
    appsettings::setPickerOptions(*configurationPicker_, plainOptions(appsettings::configurationOptions(drafts_)),
                                  drafts_.configuration);
    formatPicker_->setSelected(drafts_.format == ArchiveFormat::dmg ? 1 : 0);
    xcodeName_->setText(kit::qs(appsettings::xcodeName(drafts_.developerDir)));
    xcodeDefaultButton_->setVisible(!drafts_.developerDir.empty());

    // Empty while Stable is selected. The track's own rows are then left with what they last
    // showed and are filled again at the next selection.
    const auto selected = appsettings::selectedTrackIndex(drafts_);
    if (selected) {
        const Track& track = drafts_.tracks[*selected];
        appsettings::setFieldText(*trackNameField_, track.name);
        appsettings::setPickerOptions(*trackSchemePicker_, schemePickerOptions(drafts_), track.scheme);
        appsettings::setPickerOptions(
            *trackConfigurationPicker_,
            plainOptions(appsettings::trackConfigurationOptions(drafts_, track.configuration)), track.configuration);
        trackFormatPicker_->setSelected(track.format == ArchiveFormat::dmg ? 1 : 0);
        goesToText_->setText(kit::qs(appsettings::goesTo(track, stored.name)));
    }
    renderTracksBlock(stored);

    // The code box isn't part of the page made above, so the tab has to be checked here too. It
    // shows only for a track that is a channel; Stable and a track with a feed of its own have no
    // channel to show code for.
    const bool showsCode = drafts_.tab == AppSettingsTab::build && selected &&
                           drafts_.tracks[*selected].destination.kind == TrackDestination::Case::channel;
    channelCode_->setVisible(showsCode);
    if (showsCode)
        channelCode_->show(drafts_.tracks[*selected], stored.name);
}

// Brings the list in line with the drafts in one of two ways: when only the selection changed it
// moves the check, and when a text or the set of tracks changed it makes the rows anew.
void AppSettingsView::renderTracksBlock(const Project& stored) {
    // An app with Stable alone has no list; it appears with the first added track.
    const bool shown = drafts_.tab == AppSettingsTab::build && !drafts_.tracks.empty();
    tracksBlock_->setVisible(shown);
    // While the model holds a settings lock the whole block is off. Disabling it reaches the rows
    // as well, and their changeEvent() then switches them to the disabled look.
    tracksBlock_->setEnabled(!context_.model.settingsLock(projectID_));
    const auto selected = appsettings::selectedTrackIndex(drafts_);
    removeTrackButton_->setVisible(selected.has_value());
    if (selected)
        removeTrackButton_->setTitle(QStringLiteral("Remove "), kit::qs(drafts_.tracks[*selected].name),
                                     QStringLiteral("…"));

    // The rows are made again only when what they show changed; a new choice only moves the check, so the keyboard
    // stays on the row it chose.
    std::string key = appsettings::stableSubtitle(drafts_, stored.name);
    // The zero character between the parts keeps different lists from giving the same key: a name
    // "ab" with subtitle "c" would otherwise read like "a" with "bc". The id is in there too, so
    // replacing a track by one with the same texts still rebuilds the rows.
    for (const auto& track : drafts_.tracks)
        key += '\0' + track.id.text() + '\0' + track.name + '\0' + appsettings::trackSubtitle(track);
    // Stable is row 0, so each track sits one row further down than its index in the drafts: the
    // third track, index 2, is row 3.
    const int chosen = selected ? static_cast<int>(*selected) + 1 : 0;
    if (key == renderedTrackRows_) {
        // Skipped when the row is checked already, as after a click on it; otherwise the selection
        // came from elsewhere and the check has to follow it.
        if (auto* row = trackChoice_->button(chosen); row != nullptr && !row->isChecked())
            row->setChecked(true);
        return;
    }
    renderedTrackRows_ = key;
    // The group belongs to the old rows and goes with them; oneChoice makes a new one at the end.
    delete trackChoice_;
    // Taking an item out of a layout deletes neither the item nor its widget, so both are dealt
    // with here. deleteLater keeps an old row alive until control is back in the event loop, so a
    // row whose signal is still being handled isn't destroyed under it.
    while (auto* item = trackRows_->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    std::vector<QAbstractButton*> rows;
    // Runs parallel to `rows`: entry 0 has no id and means Stable, and each track adds one entry
    // to both.
    std::vector<std::optional<Uuid>> ids{std::nullopt};
    auto* stable =
        new TrackRow(QStringLiteral("Stable"), true, kit::qs(appsettings::stableSubtitle(drafts_, stored.name)));
    stable->setObjectName(QStringLiteral("stableRow"));
    trackRows_->addWidget(stable);
    rows.push_back(stable);
    for (std::size_t i = 0; i < drafts_.tracks.size(); ++i) {
        const Track& track = drafts_.tracks[i];
        // Dividers go into the layout but not into `rows`, so a position in the layout isn't a
        // choice index: the first track is choice 1 but the third widget.
        trackRows_->addWidget(appsettings::dividerLine());
        auto* row = new TrackRow(kit::qs(track.name), false, kit::qs(appsettings::trackSubtitle(track)));
        // Numbered by the index in the drafts, starting at 0, so trackRow0 is choice 1.
        row->setObjectName(QStringLiteral("trackRow%1").arg(i));
        trackRows_->addWidget(row);
        rows.push_back(row);
        ids.push_back(track.id);
    }
    // Captures `ids` by value, since the callback outlives this function. An index outside the
    // list is ignored; index 0 passes on the empty id and so selects Stable.
    trackChoice_ = kit::oneChoice(*this, rows, chosen, [this, ids](int index) {
        if (index >= 0 && index < static_cast<int>(ids.size()))
            selectTrack(ids[static_cast<std::size_t>(index)]);
    });
}

void AppSettingsView::refreshChoices() {
    loadChoices(true);
}

// Lets the user pick an Xcode app and puts the developer folder inside it into the drafts. The
// panel answers later through the callback, so this returns at once.
void AppSettingsView::chooseXcode() {
    OpenPanelRequest request;
    request.message = "Choose the Xcode Quillmark builds this app with.";
    request.kind = "xcodeApp";
    request.extensions = {"app"};
    request.packageExtensions = {"app"};
    request.directory = std::filesystem::path("/Applications");
    // Not a sheet of this window: the App Settings sheet stays as it is behind the panel.
    context_.dialogs.openPanel(request, nullptr, [view = QPointer(this)](std::optional<std::filesystem::path> chosen) {
        // The view may have gone before the answer came, and an answer without a path leaves the
        // drafts as they are.
        if (!view || !chosen)
            return;
        // The app itself isn't stored but its developer folder: choosing /Applications/Xcode.app
        // gives /Applications/Xcode.app/Contents/Developer.
        view->editDrafts([&](AppSettingsDrafts& d) { d.developerDir = (*chosen / "Contents" / "Developer").string(); });
    });
}

// An empty id selects Stable. The list's rows call this when one of them is chosen.
void AppSettingsView::selectTrack(std::optional<Uuid> trackID) {
    editDrafts([&](AppSettingsDrafts& d) { d.selectedTrackID = trackID; });
}

// Opens the sheet for the project as the model has it stored, with the scheme choices this view
// has loaded already. Does nothing if the project is gone or a sheet is open, so there is one at a
// time.
void AppSettingsView::openAddTrack() {
    const auto project = context_.model.project(projectID_);
    if (!project || addTrackSheet_)
        return;
    drafts_.addingTrack = true;
    // The callback holds a guarded pointer because adding goes on after the sheet is closed, so it
    // can report a track when this view is gone too.
    auto* sheet = new AddTrackView(context_, *project, drafts_.choices, [view = QPointer(this)](const Track& track) {
        if (view)
            view->trackAdded(track);
    });
    // The flags are passed along with the parent: setParent with a parent alone would drop the
    // window flag and place the dialog inside this view like any child widget.
    sheet->setParent(this, sheet->windowFlags() | Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // finished comes for both accept and reject, so the flag is cleared however the sheet ends.
    // With `this` as context the connection ends with the view.
    connect(sheet, &QDialog::finished, this, [this] { drafts_.addingTrack = false; });
    addTrackSheet_ = sheet;
    // open() returns at once, unlike exec(), which is why the results arrive through the callback
    // and the signal.
    sheet->open();
}

// Runs while the sheet is still open, after the model has stored the track. The drafts were made
// before that, so the track is added to them here and selected.
void AppSettingsView::trackAdded(const Track& track) {
    // A separate feed's project change came with a backup: This Mac lists it at once, since the Add Track sheet
    // says Undo is there.
    auto backups = BackupManager(context_.model.env.store->backupsFolder(projectID_)).undoable();
    editDrafts([&](AppSettingsDrafts& d) {
        d.tracks.push_back(track);
        d.selectedTrackID = track.id;
        d.backups = std::move(backups);
    });
}

// Asks before removing. The track is remembered in removingTrack until the answer comes, and
// removeTrack() works from that, so a different selection made in the meantime can't change which
// track goes.
void AppSettingsView::askToRemoveTrack() {
    const auto index = appsettings::selectedTrackIndex(drafts_);
    if (!index)
        return;
    // A copy, because the drafts' list may change while the question is open.
    const Track track = drafts_.tracks[*index];
    drafts_.removingTrack = track;
    const auto project = context_.model.project(projectID_);
    AlertRequest request;
    request.messageText = text::sentence("Remove the {} track?", track.name);
    // If the project is gone from the model the question is still asked, only without the
    // explanation.
    request.informativeText =
        project ? appsettings::removeTrackMessage(track, drafts_.tracks.size(), project->name) : std::string();
    request.style = AlertStyle::warning;
    // The order counts: the answer's index 0 is Remove Track, which the callback below compares
    // with.
    request.buttons = {AlertButton{"Remove Track", true, false}, AlertButton{"Cancel", false, true}};
    context_.dialogs.alert(request, this, [view = QPointer(this)](AlertAnswer answer) {
        if (!view)
            return;
        // Any answer other than the first button counts as Cancel: the remembered track is dropped
        // and nothing is removed.
        if (answer.button == 0u)
            view->removeTrack();
        else
            view->drafts_.removingTrack.reset();
    });
}

// Carries out the removal confirmed in the question. The remembered track is cleared before the
// work starts, so a second call finds none and returns.
void AppSettingsView::removeTrack() {
    if (!drafts_.removingTrack)
        return;
    const Track track = *drafts_.removingTrack;
    drafts_.removingTrack.reset();
    // Takes everything as parameters, which the coroutine's frame keeps; captures would go with
    // this local lambda before the task has finished.
    auto task = [](QPointer<AppSettingsView> view, AppModel& model, Track track, Uuid projectID) -> Task<void> {
        const auto change = co_await model.removeTrack(track.id, projectID);
        // If the view is gone the outcome isn't shown here, but a removal the model has made
        // stands.
        if (view)
            view->trackRemoved(track, change);
    };
    context_.model.startTask(task(QPointer(this), context_.model, track, projectID_));
}

// Brings the drafts in line with the model's answer. Only a stored removal takes the track out of
// the list, so the view doesn't drop a track the app still has.
void AppSettingsView::trackRemoved(const Track& track, const AppModel::TrackChange& change) {
    if (change.stored) {
        editDrafts([&](AppSettingsDrafts& d) {
            // Found by id and not by position, since the list may have changed during the wait; if
            // the track isn't in it any more, nothing is erased.
            std::erase_if(d.tracks, [&](const Track& each) { return each.id == track.id; });
            // Goes back to Stable, as the selected id could otherwise name a track that no longer
            // exists.
            d.selectedTrackID.reset();
        });
        return;
    }
    // Refused, or the save failed (the model's alert said why): the track stays, in the app and here.
    if (change.refusal)
        drafts_.error = text::sentence("The {} track wasn't removed: ", track.name) + *change.refusal;
    // The error was written straight into the drafts and not through editDrafts, so the view has
    // to be rendered here for it to appear.
    render();
}

} // namespace qm
