/*
 * Builds the pane's rows once and keeps them in step with the updater's preferences. render()
 * takes a snapshot from aboutPane::state() and pushes it into the rows, run by the observation
 * loop; the toggles go the other way, writing to the updater first and then to the observed
 * preference. render() uses the row pointers without null checks, so the constructor creates them
 * all before it starts the loop. The "Last checked" text has a second path: the time keeper's
 * callback refreshes that row alone.
 */
#include "Quillmark/UI/Settings/AboutSettingsPane.hpp"

#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/Model/UpdatePreferences.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Settings/SettingsGroup.hpp"
#include "Quillmark/UI/Settings/SettingsPanes.hpp"
#include "SettingsUI/SettingsCard.hpp"
#include "SettingsUI/SettingsCardMessage.hpp"
#include "SettingsUI/SettingsLayout.hpp"
#include "SettingsUI/SettingsPaneScaffold.hpp"
#include "SettingsUI/SettingsRow.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace qm {

// The keeper is built from the member context_, which is declared before it and so is already
// initialized. Its callback reaches lastCheckRow_, which has no value until the body assigns it,
// so the callback must not run before then.
AboutSettingsPane::AboutSettingsPane(ScreenContext context, UpdatePreferences* updates, AppBundleInfo info,
                                     QWidget* parent)
    : QWidget(parent), context_(context), updates_(updates),
      lastCheckTime_(context_.scheduler, context_.clock, *this, [this] { showLastCheck(aboutPane::state(updates_)); }) {
    setObjectName(QStringLiteral("aboutSettingsPane"));
    const auto frame = settingsPanes::frame(SettingsPane::about);

    auto* versionRow =
        new SettingsRow("shippingbox.fill", {kit::systemBlue(), kit::systemIndigo()}, QStringLiteral("Quillmark"),
                        QStringLiteral("Version ") + kit::qs(aboutPane::versionText(info)));
    versionRow->setObjectName(QStringLiteral("versionRow"));
    auto* privacyRow = new SettingsRow("hand.raised.fill", {kit::systemGreen(), kit::systemTeal()},
                                       QStringLiteral("Private by design"),
                                       QStringLiteral("No account, no server, no analytics. Your keys stay in your "
                                                      "Keychain, and your files go only where you upload them."));

    checksRow_ = new SettingsToggleRow("arrow.triangle.2.circlepath", {kit::systemBlue(), kit::systemCyan()},
                                       QStringLiteral("Check for updates automatically"),
                                       QStringLiteral("Quillmark looks for a new version about once a day."));
    checksRow_->setObjectName(QStringLiteral("automaticChecksRow"));
    checksRow_->onToggle = [this](bool on) {
        // The updater first, then the mirror, which then finds the value it already holds.
        if (updates_ == nullptr)
            return;
        // If the updater throws, the line that writes the preference is never reached, so updater
        // and preference still agree.
        try {
            updates_->updater().setAutomaticallyChecksForUpdates(on);
        } catch (const std::exception& error) {
            // Not kept, so not changed: the toggle goes back.
            context_.model.presentError(error);
            // Called by hand because the preference did not change, so there is nothing for the
            // observation loop to react to while the toggle already shows the new position.
            render();
            return;
        }
        // This write also reaches the downloads row: with checks turned off, the next render()
        // finds downloadsToggleEnabled() false and disables that toggle.
        updates_->automaticallyChecks = on;
    };
    // Kept as a member, unlike the fixed dividers below, because it has to hide together with the
    // downloads row.
    downloadsDivider_ = new SettingsCardDivider(52);
    downloadsRow_ = new SettingsToggleRow("arrow.down.circle.fill", {kit::systemGreen(), kit::systemTeal()},
                                          QStringLiteral("Download and install automatically"),
                                          QStringLiteral("New versions install the next time you quit Quillmark."));
    downloadsRow_->setObjectName(QStringLiteral("automaticDownloadsRow"));
    downloadsRow_->onToggle = [this](bool on) {
        if (updates_ == nullptr)
            return;
        updates_->updater().setAutomaticallyDownloadsUpdates(on);
        // Same order as for the checks: the updater gets the value before the observed preference
        // does.
        updates_->automaticallyDownloads = on;
    };
    checkNow_ = kit::pushButton(QStringLiteral("Check Now"), kit::ControlSize::regular);
    checkNow_->setObjectName(QStringLiteral("checkNowButton"));
    // In a dialog, Qt makes push buttons auto-default, so Return could press this one and start a
    // check.
    checkNow_->setAutoDefault(false);
    connect(checkNow_, &QPushButton::clicked, this, [this] {
        if (updates_ != nullptr)
            updates_->updater().checkForUpdates();
    });
    // "Never" stands here only until the first render() sets the real text.
    lastCheckRow_ = new SettingsRow("clock.fill", {kit::systemOrange(), kit::systemYellow()},
                                    QStringLiteral("Last checked"), QStringLiteral("Never"), checkNow_);
    lastCheckRow_->setObjectName(QStringLiteral("lastCheckRow"));
    noteDivider_ = new SettingsCardDivider(14);
    note_ = new SettingsCardMessage("info.circle", SettingsCardMessage::secondaryTint(), QString());
    note_->setObjectName(QStringLiteral("updatesOffNote"));

    auto* scaffold = new SettingsPaneScaffold(
        kit::qs(frame.title), kit::qs(frame.subtitle), true, SettingsLayout::contentWidth,
        {new SettingsCard({versionRow, new SettingsCardDivider(52), privacyRow}),
         new SettingsGroup(QStringLiteral("Updates"),
                           new SettingsCard({checksRow_, downloadsDivider_, downloadsRow_, new SettingsCardDivider(52),
                                             lastCheckRow_, noteDivider_, note_}))});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the scaffold to the layout makes it a child of the pane, so Qt deletes it along with
    // the pane.
    layout->addWidget(scaffold);

    // The QPointer turns null once the pane is destroyed, so a run that comes later does nothing
    // instead of calling render() on a dead object.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [pane = QPointer(this)] {
        if (pane)
            pane->render();
    });
}

// Members are destroyed in reverse order of declaration, so observation_ goes first, while the
// keeper and the context still exist.
AboutSettingsPane::~AboutSettingsPane() = default;

// Reads the whole state anew on each run, which also registers the observed preferences again for
// the loop.
void AboutSettingsPane::render() {
    const AboutPaneState state = aboutPane::state(updates_);
    checksRow_->setOn(state.automaticallyChecks);
    checksRow_->toggle()->setEnabled(aboutPane::checksToggleEnabled(state));
    // The divider and the row share one flag, so no stray line is left when the updater forbids
    // automatic downloads.
    const bool downloads = aboutPane::showsDownloadRow(state);
    downloadsDivider_->setVisible(downloads);
    downloadsRow_->setVisible(downloads);
    downloadsRow_->setOn(state.automaticallyDownloads);
    downloadsRow_->toggle()->setEnabled(aboutPane::downloadsToggleEnabled(state));
    showLastCheck(state);
    checkNow_->setEnabled(aboutPane::checkNowEnabled(state));
    const auto note = aboutPane::updatesOffNote(state);
    noteDivider_->setVisible(note.has_value());
    note_->setVisible(note.has_value());
    // With no note the message is set to empty text, but the row was hidden just above, so no
    // blank line shows.
    note_->setMessage(kit::qs(note.value_or(std::string())));
}

void AboutSettingsPane::showLastCheck(const AboutPaneState& state) {
    lastCheckRow_->setSubtitle(kit::qs(aboutPane::lastCheckText(state, time::toTimestamp(context_.clock.now()))));
    // The keeper's callback comes back through this method, so follow() is also called from within
    // that callback, often with the moment it already has. Before the first check it gets no
    // moment at all.
    lastCheckTime_.follow(state.lastCheck);
}

} // namespace qm
