/*
 * Draws the General pane from a single GeneralPaneState and writes the user's choices back to the
 * preferences. Each handler changes state_ and ends in render, which sets every changing control
 * from that state, so no control holds a value of its own that matters. Whether notifications are
 * off isn't known at the start: it is asked in the background when the pane is shown, when the
 * application becomes active while it is shown, and when notifying is turned on. One such check is
 * kept at a time, in watching_, and hiding or destroying the pane cancels it.
 */
#include "Quillmark/UI/Settings/GeneralSettingsPane.hpp"

#include "Platform/Text/Isolation.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Settings/SettingsButton.hpp"
#include "Quillmark/UI/Settings/SettingsGroup.hpp"
#include "Quillmark/UI/Settings/SettingsPanes.hpp"
#include "Quillmark/UI/Settings/SettingsTasks.hpp"
#include "SettingsUI/SettingsCard.hpp"
#include "SettingsUI/SettingsCardMessage.hpp"
#include "SettingsUI/SettingsLayout.hpp"
#include "SettingsUI/SettingsPaneScaffold.hpp"
#include "SettingsUI/SettingsRow.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace qm {

namespace {

/// A row of buttons 8 points apart, as one trailing control.
QWidget* buttonRow(std::initializer_list<QWidget*> buttons, int spacing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* each : buttons)
        layout->addWidget(each, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The folder in use comes from the pipeline, while initialState reads the chosen one from the
// preferences. The two can differ, and that difference is what brings up the reopen message.
GeneralSettingsPane::GeneralSettingsPane(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(context),
      format_(new kit::SegmentedControl({QStringLiteral("ZIP"), QStringLiteral("DMG")})),
      state_(generalPane::initialState(context.model.env.preferences(), context.model.env.pipeline.releasesRoot,
                                       context.model.env.paths.home)) {
    setObjectName(QStringLiteral("generalSettingsPane"));
    const auto frame = settingsPanes::frame(SettingsPane::general);

    notifyRow_ = new SettingsToggleRow("bell.badge.fill", {kit::systemRed(), kit::systemOrange()},
                                       QStringLiteral("Notify me when a release is ready"),
                                       QStringLiteral("So you can close the window while Apple checks your app."));
    notifyRow_->setObjectName(QStringLiteral("notifyRow"));
    notifyRow_->onToggle = [this](bool on) { setNotify(on); };
    offDivider_ = new SettingsCardDivider(52);
    auto* openSettings = settingsButton(QStringLiteral("Open System Settings"), "openNotificationSettings");
    connect(openSettings, &QPushButton::clicked, this, [this] {
        if (context_.model.notifier().openNotificationSettings())
            return;
        // No settings this desktop is known to have: said, rather than a button that does nothing.
        AlertRequest request;
        request.messageText = "Quillmark couldn't open the notification settings";
        request.informativeText = "This desktop has no notification settings Quillmark can open. Look for "
                                  "Notifications in your desktop's own settings.";
        context_.dialogs.alert(request, window());
    });
    offRow_ = new SettingsRow("bell.slash.fill", {kit::systemOrange(), kit::systemRed()},
                              QStringLiteral("Notifications are off for Quillmark"),
                              QStringLiteral("Turn them on in System Settings to hear when a release is ready."),
                              openSettings);
    offRow_->setObjectName(QStringLiteral("notificationsOffRow"));

    auto* formatRow =
        new SettingsRow("archivebox.fill", {kit::systemBrown(), kit::systemOrange()}, QStringLiteral("Release as"),
                        QStringLiteral("Each app's settings can change this later."), format_);
    formatRow->setObjectName(QStringLiteral("formatRow"));
    format_->setObjectName(QStringLiteral("format"));
    format_->setAccessibleName(QStringLiteral("Release as"));
    format_->nameSegments();
    // The index follows the order of the titles given to the control: 0 is ZIP and 1 is DMG.
    // render maps the format back the same way, so the three places have to change together.
    format_->setOnChange([this](int index) { setFormat(index == 1 ? ArchiveFormat::dmg : ArchiveFormat::zip); });

    auto* show = settingsButton(QStringLiteral("Show"), "showReleasesRoot");
    auto* choose = settingsButton(QStringLiteral("Choose\u2026"), "chooseReleasesRoot");
    // Opens the folder this run uses, even when another was chosen since, because the row's
    // subtitle names that one too. The state is read at the click, not when the button is made.
    connect(show, &QPushButton::clicked, this, [this] { context_.workspace.reveal(state_.folderInUse); });
    connect(choose, &QPushButton::clicked, this, [this] { chooseReleasesRoot(); });
    folderRow_ = new SettingsRow("folder.fill", {kit::systemBlue(), kit::systemCyan()},
                                 QStringLiteral("Release folder"), QString(), buttonRow({show, choose}, 8));
    folderRow_->setObjectName(QStringLiteral("releaseFolderRow"));
    reopenDivider_ = new SettingsCardDivider(14);
    reopenMessage_ = new SettingsCardMessage("arrow.clockwise", kit::systemOrange(), QString());
    reopenMessage_->setObjectName(QStringLiteral("reopenMessage"));

    auto* scaffold = new SettingsPaneScaffold(
        kit::qs(frame.title), kit::qs(frame.subtitle), true, SettingsLayout::contentWidth,
        {new SettingsGroup(QStringLiteral("Notifications"), new SettingsCard({notifyRow_, offDivider_, offRow_})),
         new SettingsGroup(QStringLiteral("New Apps"), new SettingsCard({formatRow})),
         new SettingsGroup(QStringLiteral("Release Files"),
                           new SettingsCard({folderRow_, reopenDivider_, reopenMessage_}))});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // Coming back to Quillmark (from the desktop's settings, say) asks again whether notifications are off.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // While the pane is hidden no check is needed, as showEvent starts one when it comes back.
        if (state == Qt::ApplicationActive && shown_)
            checkNotifications();
    });
    // The first drawing has to wait until all rows, dividers and the message exist. The
    // notifications-off row starts hidden, since notificationsOff is false until a check has
    // answered.
    render();
}

// Stops a check that is still running when the pane goes away. The check's callback also holds a
// QPointer, so an answer that arrives anyway finds no pane and is dropped.
GeneralSettingsPane::~GeneralSettingsPane() {
    if (watching_)
        watching_->cancel();
}

void GeneralSettingsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    checkNotifications();
}

void GeneralSettingsPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
    if (watching_)
        watching_->cancel();
    // Emptied after the cancel, so that neither the destructor nor the next check cancels the same
    // task again.
    watching_.reset();
}

// Starts a new check in place of the running one. Cancelling the earlier one first keeps an older
// answer from being drawn over a newer one, for example when the pane is shown and the application
// becomes active in quick succession.
void GeneralSettingsPane::checkNotifications() {
    if (watching_)
        watching_->cancel();
    QPointer<GeneralSettingsPane> self(this);
    watching_ = settingsTasks::run<bool>(context_.model, context_.model.notifier().authorizationStatus(),
                                         [self](TaskOutcome<bool> done) {
                                             // A check that fails leaves the last known answer
                                             // standing and draws nothing.
                                             if (!self || !done.hasValue())
                                                 return;
                                             self->state_.notificationsOff = done.value();
                                             self->render();
                                         });
}

// Sets every changing control from state_, whichever field changed, so a handler needn't know
// which rows depend on it.
void GeneralSettingsPane::render() {
    notifyRow_->setOn(state_.notify);
    const bool off = generalPane::showsNotificationsOff(state_);
    // The divider is shown and hidden with its row; otherwise a line would remain under the toggle
    // with nothing below it.
    offDivider_->setVisible(off);
    offRow_->setVisible(off);
    format_->setSelected(state_.defaultFormat == ArchiveFormat::dmg ? 1 : 0);
    // The subtitle keeps naming the folder in use. With "/home/ann/Releases" in use and
    // "/home/ann/Out" just chosen, the row reads "~/Releases" and the message below asks to reopen
    // Quillmark for "~/Out".
    folderRow_->setSubtitle(kit::qs(text::isolatedPath(generalPane::displayPath(state_.folderInUse, state_.home))));
    const auto reopen = generalPane::reopenMessage(state_);
    reopenDivider_->setVisible(reopen.has_value());
    reopenMessage_->setVisible(reopen.has_value());
    reopenMessage_->setMessage(kit::qs(reopen.value_or(std::string())));
}

void GeneralSettingsPane::setNotify(bool notify) {
    state_.notify = notify;
    try {
        context_.model.env.preferences().setNotifyWhenReady(notify);
    } catch (const std::exception& error) {
        context_.model.presentError(error);
    }
    // Asked once per run, shared with the first release; the answer shows in the check that follows.
    auto& notifier = context_.model.notifier();
    // The request goes out before the check at the end of this method, so permission has been
    // asked for by the time the status is read.
    if (notify && !notifier.hasRequestedAuthorization())
        notifier.requestAuthorization();
    render();
    // Turning notifying off needs no check: showsNotificationsOff is false without it, so render
    // has already hidden the row.
    if (notify)
        checkNotifications();
}

void GeneralSettingsPane::setFormat(ArchiveFormat format) {
    state_.defaultFormat = format;
    try {
        context_.model.env.preferences().setDefaultArchiveFormat(format);
    } catch (const std::exception& error) {
        context_.model.presentError(error);
    }
    render();
}

// Lets the user pick the folder for later runs. Only the chosen folder changes; folderInUse stays
// as it is.
void GeneralSettingsPane::chooseReleasesRoot() {
    OpenPanelRequest request;
    request.message = generalPane::folderPanelMessage;
    request.kind = "releaseFolder";
    request.chooseFolders = true;
    QPointer<GeneralSettingsPane> self(this);
    context_.dialogs.openPanel(request, nullptr, [self](std::optional<std::filesystem::path> folder) {
        if (!self || !folder)
            return;
        // The folder is stored first and copied to state_ only when that worked, so the reopen
        // message doesn't promise a folder the next run wouldn't find in the preferences.
        try {
            self->context_.model.env.preferences().setReleasesRoot(*folder);
        } catch (const std::exception& error) {
            self->context_.model.presentError(error);
            return;
        }
        self->state_.releasesRoot = *folder;
        // Choosing the folder in use again makes the two equal, and this render then hides the
        // message.
        self->render();
    });
}

} // namespace qm
