/*
 * Lists the apps that have an update key, each with a button that saves a backup of it. An
 * ObservationLoop calls render, which derives the rows from the model's projects and calls rebuild
 * only when they differ from those in shown_. rebuild throws away all row widgets and makes them
 * again from shown_ and failures_. A finished backup changes failures_ and calls rebuild itself,
 * since that map isn't part of what render compares.
 */
#include "Quillmark/UI/Settings/KeysSettingsPane.hpp"

#include "Quillmark/Model/KeyBackupFile.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Settings/SettingsGroup.hpp"
#include "Quillmark/UI/Settings/SettingsPanes.hpp"
#include "Quillmark/UI/Settings/SettingsTasks.hpp"
#include "SettingsUI/SettingsCard.hpp"
#include "SettingsUI/SettingsCardMessage.hpp"
#include "SettingsUI/SettingsLayout.hpp"
#include "SettingsUI/SettingsPaneScaffold.hpp"
#include "SettingsUI/SettingsRow.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

// The layout is constructed on rowsHost_, so the class has to declare rowsHost_ before
// rowsLayout_: members are initialised in the order of their declaration.
KeysSettingsPane::KeysSettingsPane(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(context), rowsHost_(new QWidget), rowsLayout_(new QVBoxLayout(rowsHost_)),
      footnote_(new SettingsCardMessage("lock.fill", SettingsCardMessage::secondaryTint(), QString())) {
    setObjectName(QStringLiteral("keysSettingsPane"));
    rowsHost_->setObjectName(QStringLiteral("keyRows"));
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    footnote_->setObjectName(QStringLiteral("keysFootnote"));
    const auto frame = settingsPanes::frame(SettingsPane::keys);
    auto* scaffold =
        new SettingsPaneScaffold(kit::qs(frame.title), kit::qs(frame.subtitle), true, SettingsLayout::contentWidth,
                                 {new SettingsGroup(QStringLiteral("Apps"), new SettingsCard({rowsHost_})), footnote_});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    // Made once everything render writes to exists. The QPointer turns a call after the pane's end
    // into nothing.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [pane = QPointer(this)] {
        if (pane)
            pane->render();
    });
}

KeysSettingsPane::~KeysSettingsPane() = default;

void KeysSettingsPane::render() {
    const bool simulated = context_.model.env.simulateApple;
    footnote_->setSymbol(keysPane::footnoteSymbol(simulated), SettingsCardMessage::secondaryTint());
    footnote_->setMessage(kit::qs(keysPane::footnote(simulated)));
    auto rows = keysPane::rows(context_.model.projects.get());
    // Equal rows keep their widgets, so a project change that doesn't show here leaves the buttons
    // alone. builtOnce_ lets the first call through even when no app has a key; an empty list
    // would otherwise match the empty shown_ and the message for that case would not appear.
    if (builtOnce_ && rows == shown_)
        return;
    shown_ = std::move(rows);
    builtOnce_ = true;
    rebuild();
}

void KeysSettingsPane::addRow(QWidget* row) {
    rowsLayout_->addWidget(row);
    // Shown now, not on a later turn as a child added to a shown pane would be.
    row->show();
}

void KeysSettingsPane::rebuild() {
    // takeAt hands over the layout item without deleting it or its widget, so both are deleted
    // here. It returns null once the layout is empty, which ends the loop.
    while (auto* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (shown_.empty()) {
        auto* message = new SettingsCardMessage("info.circle", SettingsCardMessage::secondaryTint(),
                                                QString::fromUtf8(keysPane::noKeysMessage));
        message->setObjectName(QStringLiteral("noKeysMessage"));
        addRow(message);
        return;
    }
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const KeyRow& row = shown_[i];
        // Dividers go between apps only: three apps get two.
        if (i > 0)
            addRow(new SettingsCardDivider(52));
        auto* backUp = kit::pushButton(QStringLiteral("Back Up\u2026"), kit::ControlSize::regular);
        backUp->setObjectName(QStringLiteral("backUpButton"));
        // Keeps Return from pressing this button when the pane sits in a dialog, where push
        // buttons are auto-default unless told otherwise.
        backUp->setAutoDefault(false);
        const std::vector<QColor> colors = row.backupPending
                                               ? std::vector<QColor>{kit::systemOrange(), kit::systemRed()}
                                               : std::vector<QColor>{kit::systemGreen(), kit::systemTeal()};
        auto* view = new SettingsRow("key.fill", colors, kit::qs(row.name), kit::qs(row.subtitle), backUp);
        view->setObjectName(QStringLiteral("keyRow"));
        // The row is captured as a copy, because the reference points into shown_, which render
        // replaces.
        connect(backUp, &QPushButton::clicked, this, [this, row] { saveBackup(row); });
        addRow(view);
        // Failures are looked up by project, not by position, so a message stays with its app when
        // the list changes. It goes right below the app's row, before the next divider.
        if (const auto failure = failures_.find(row.projectID); failure != failures_.end()) {
            auto* message =
                new SettingsCardMessage("exclamationmark.triangle.fill", kit::systemRed(), kit::qs(failure->second));
            message->setObjectName(QStringLiteral("backupFailure"));
            addRow(message);
        }
    }
}

// Asks where to save, then has the model write the backup in a task. Without a file nothing
// happens, and an earlier failure message stays.
void KeysSettingsPane::saveBackup(const KeyRow& row) {
    SavePanelRequest request;
    request.message = keyBackupPanelMessage(row.name);
    request.proposedName = keyBackupFileName(row.name);
    request.kind = "keyBackup";
    QPointer<KeysSettingsPane> self(this);
    context_.dialogs.savePanel(request, nullptr, [self, row](std::optional<std::filesystem::path> file) {
        if (!self || !file)
            return;
        settingsTasks::run<void>(self->context_.model, self->context_.model.saveKeyBackup(row.projectID, *file),
                                 [self, row](TaskOutcome<void> done) {
                                     // Checked a second time, as the pane can go away while the
                                     // backup is being written.
                                     if (!self)
                                         return;
                                     // Success removes an earlier failure of this app; another
                                     // failure replaces its text, so an app shows one message at
                                     // most.
                                     if (done.hasValue())
                                         self->failures_.erase(row.projectID);
                                     else
                                         self->failures_[row.projectID] =
                                             keysPane::backupFailure(row.name, settingsTasks::message(done.error()));
                                     self->rebuild();
                                 });
    });
}

} // namespace qm
