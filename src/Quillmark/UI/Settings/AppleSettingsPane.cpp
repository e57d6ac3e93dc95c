/*
 * Lays out the signing and notarization settings once, in the constructor, and from then on only
 * changes the texts, marks and button state of the rows it made. An ObservationLoop calls render,
 * which takes one ApplePaneState from currentState and passes it to the applePane functions for
 * each subtitle, title and ready flag. The pane keeps no copy of that state, so the model and the
 * stored settings stay the only source. Choosing an Xcode follows the same path: it stores a
 * folder and starts a status refresh, and the rows change only when render runs again.
 */
#include "Quillmark/UI/Settings/AppleSettingsPane.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Settings/SettingsButton.hpp"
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

namespace {

/// The Xcode chosen for every app without its own, written where it is used.
constexpr std::string_view developerDirKey = "QMDeveloperDir";

/// A button and a mark side by side, 10 points apart, as one trailing control.
QWidget* buttonAndMark(QPushButton* button, StatusMark* mark) {
    // Adding the button and the mark to this layout makes them children of row, so they live as
    // long as it does. The row itself has no parent yet; whoever receives it has to place it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The marks start as not ready and the button's title is a placeholder, as nothing has been read
// from the model yet. The row pointers are set only in the body, so render must not run before all
// three rows exist.
AppleSettingsPane::AppleSettingsPane(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(context), certificateMark_(new StatusMark(false)),
      notaryButton_(settingsButton(QStringLiteral("Set Up\u2026"), "notaryKeyButton")),
      notaryMark_(new StatusMark(false)), xcodeMark_(new StatusMark(false)) {
    setObjectName(QStringLiteral("appleSettingsPane"));
    const auto frame = settingsPanes::frame(SettingsPane::apple);
    certificateMark_->setObjectName(QStringLiteral("certificateMark"));
    notaryMark_->setObjectName(QStringLiteral("notaryMark"));
    xcodeMark_->setObjectName(QStringLiteral("xcodeMark"));

    // The subtitle starts empty in all three rows; render fills it from the state.
    certificateRow_ = new SettingsRow("signature", {kit::systemYellow(), kit::systemOrange()},
                                      QStringLiteral("Signing certificate"), QString(), certificateMark_);
    certificateRow_->setObjectName(QStringLiteral("certificateRow"));
    notaryRow_ =
        new SettingsRow("checkmark.shield.fill", {kit::systemBlue(), kit::systemIndigo()},
                        QStringLiteral("Apple notarization"), QString(), buttonAndMark(notaryButton_, notaryMark_));
    notaryRow_->setObjectName(QStringLiteral("notaryRow"));
    connect(notaryButton_, &QPushButton::clicked, this, [this] { context_.coordinator.showNotaryKeySheet(); });

    auto* changeXcode = settingsButton(QStringLiteral("Change\u2026"), "changeXcodeButton");
    // Heard apart from the notarization row's button, which may read "Change…" as well.
    changeXcode->setAccessibleName(QStringLiteral("Change Xcode\u2026"));
    connect(changeXcode, &QPushButton::clicked, this, [this] { chooseXcode(); });
    xcodeRow_ = new SettingsRow("hammer.fill", {kit::systemCyan(), kit::systemBlue()}, QStringLiteral("Xcode"),
                                QString(), buttonAndMark(changeXcode, xcodeMark_));
    xcodeRow_->setObjectName(QStringLiteral("xcodeRow"));
    const QColor secondary = SettingsCardMessage::secondaryTint();

    auto* scaffold = new SettingsPaneScaffold(
        kit::qs(frame.title), kit::qs(frame.subtitle), true, SettingsLayout::contentWidth,
        {new SettingsGroup(QStringLiteral("Apple"),
                           new SettingsCard({certificateRow_, new SettingsCardDivider(52), notaryRow_})),
         new SettingsGroup(QStringLiteral("Xcode"),
                           new SettingsCard({xcodeRow_, new SettingsCardDivider(14),
                                             new SettingsCardMessage("info.circle", secondary,
                                                                     QStringLiteral("Used when you connect an app. "
                                                                                    "Each app's settings can pick its "
                                                                                    "own Xcode."))})),
         new SettingsCardMessage("sparkles", secondary,
                                 QStringLiteral("Quillmark picks these for every app on its own. You'll only see a "
                                                "choice when there's more than one option."))});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // Made last, since render uses every row, mark and button set above. The callback holds a
    // QPointer, which turns null once the pane is destroyed, so a call that comes late does
    // nothing.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [pane = QPointer(this)] {
        if (pane)
            pane->render();
    });
}

AppleSettingsPane::~AppleSettingsPane() = default;

// Collects everything render needs into one value, so a row's text and its mark come from the same
// reading. Nothing is cached: a caller gets the model's values as they are at the call.
ApplePaneState AppleSettingsPane::currentState() const {
    auto& model = context_.model;
    // The settings' revision is read so that a key added or an Xcode chosen shows at once.
    (void)model.env.defaults->revision().get();
    ApplePaneState state;
    state.status = model.status.get();
    state.simulateApple = model.env.simulateApple;
    state.notaryAddedAt = model.env.preferences().notaryAddedAt();
    state.notaryKeyInUse = model.isNotaryKeyInUse();
    // Only the presence of a stored folder counts here. Whether a usable Xcode was found is part
    // of the status.
    state.developerDirSet = model.defaultDeveloperDir().has_value();
    return state;
}

void AppleSettingsPane::render() {
    const ApplePaneState state = currentState();
    certificateRow_->setSubtitle(kit::qs(applePane::certificateText(state)));
    certificateMark_->setReady(applePane::certificateReady(state));
    notaryRow_->setSubtitle(kit::qs(applePane::notaryText(state)));
    const QString notaryTitle = kit::qs(applePane::notaryButtonTitle(state));
    notaryButton_->setText(kit::actionTitle(notaryTitle));
    // Names the row for screen readers, since the visible title alone doesn't say what is set up.
    // The title's ellipsis is taken out and put back at the end: "Set Up…" becomes "Set Up Apple
    // notarization…". A copy is edited because remove works in place.
    notaryButton_->setAccessibleName(QString(notaryTitle).remove(QChar(0x2026)) +
                                     QStringLiteral(" Apple notarization\u2026"));
    notaryButton_->setEnabled(applePane::notaryButtonEnabled(state));
    const std::string help = applePane::notaryButtonHelp(state);
    // An empty help text clears the tooltip, so the reason for a disabled button doesn't linger
    // after the release has finished.
    notaryButton_->setToolTip(help.empty() ? QString() : kit::plainToolTip(kit::qs(help)));
    notaryMark_->setReady(applePane::notaryReady(state));
    xcodeRow_->setSubtitle(kit::qs(applePane::xcodeText(state)));
    xcodeMark_->setReady(applePane::xcodeReady(state));
}

// Asks for an application, stores the developer folder derived from it, then refreshes the
// environment status. The rows aren't touched here.
void AppleSettingsPane::chooseXcode() {
    OpenPanelRequest request;
    request.message = applePane::xcodePanelMessage;
    request.kind = "xcodeApp";
    // Applications are folders chosen as files.
    request.extensions = {"app"};
    request.packageExtensions = {"app"};
    request.directory = std::filesystem::path("/Applications");
    QPointer<AppleSettingsPane> self(this);
    context_.dialogs.openPanel(request, nullptr, [self](std::optional<std::filesystem::path> app) {
        // The answer may come after the pane is gone, or without an application; both leave the
        // stored folder as it was.
        if (!self || !app)
            return;
        auto& model = self->context_.model;
        try {
            model.env.defaults->set(DefaultsKey<std::string>{developerDirKey, {}},
                                    applePane::developerDirFor(app->string()));
        } catch (const std::exception& error) {
            // When storing fails, the error is shown and the refresh is skipped, as there is no
            // new choice for it to look at.
            model.presentError(error);
            return;
        }
        // Nothing checks that the application is an Xcode: the refreshed status says what it found.
        model.startTask(model.refreshStatus());
    });
}

} // namespace qm
