/*
 * Builds the welcome screen as one centred column and keeps its row of checks in step with the
 * model. The constructor makes the fixed parts once; the pills are thrown away and rebuilt by
 * refreshChecks, which the observation loop calls. User actions leave through the coordinator: a
 * dropped or chosen project directly, a pill's button by way of perform. The widgets belong to
 * Qt's parent tree, so the plain pointers kept as members are valid only as long as the screen
 * lives.
 */
#include "Quillmark/UI/Welcome/WelcomeViewController.hpp"

#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/DropZoneView.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"
#include "Quillmark/UI/Welcome/CentredFlowLayout.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// The colour is painted into the pixmap from the palette passed in, and the device pixel ratio
// keeps the symbol sharp on a high-density display. The label has no parent yet; the layout it is
// added to gives it one.
QLabel* symbolLabel(std::string_view name, kit::Tone tone, double size, const QPalette& palette) {
    auto* label = new QLabel;
    label->setPixmap(kit::symbolPixmap(name, kit::color(tone, palette), size, qApp->devicePixelRatio()));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

WelcomeViewController::WelcomeViewController(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("welcomeScreen"));
    const QPalette colours = QApplication::palette();

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("welcomeAppIcon"));
    icon->setFixedSize(112, 112);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon the label stays blank but keeps its 112 by 112 space, so the
    // column doesn't move.
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(QSize(112, 112)));
    // QIcon may return a pixmap smaller than the size asked for; scaling makes it fill the label.
    icon->setScaledContents(true);

    QLabel* title = kit::makeLabel(QStringLiteral("Ship your Mac app's next update"), 30, kit::Weight::bold);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setAlignment(Qt::AlignHCenter);
    QLabel* subtitle = kit::secondaryLabel(
        QStringLiteral("Drop your Xcode project below. Quillmark checks it and tells you exactly what's left, if "
                       "anything."),
        15);
    subtitle->setAlignment(Qt::AlignHCenter);
    auto* subtitleRow = new QWidget;
    auto* subtitleLayout = new QHBoxLayout(subtitleRow);
    // The side margins make the subtitle wrap earlier than the title above it.
    subtitleLayout->setContentsMargins(30, 0, 30, 0);
    subtitleLayout->addWidget(subtitle);

    // The drop zone's content.
    auto* zoneContent = new QWidget;
    auto* zone = new QVBoxLayout(zoneContent);
    zone->setContentsMargins(0, 0, 0, 0);
    zone->setSpacing(8);
    zone->addWidget(symbolLabel("square.and.arrow.down", kit::Tone::accent, 26, colours), 0, Qt::AlignHCenter);
    QLabel* dropText = kit::makeLabel(QStringLiteral("Drop an Xcode project here"), 15, kit::Weight::semibold);
    dropText->setWordWrap(false);
    zone->addWidget(dropText, 0, Qt::AlignHCenter);
    QLabel* kinds = kit::captionLabel(QStringLiteral(".xcodeproj or .xcworkspace \u00B7 nothing is changed yet"));
    kinds->setAlignment(Qt::AlignHCenter);
    kinds->setWordWrap(false);
    zone->addWidget(kinds, 0, Qt::AlignHCenter);
    zone->addSpacing(8);
    // Ctrl+O belongs to the main menu's "Add App…", which asks the coordinator the same; binding it here too would
    // make the shortcut ambiguous and do nothing.
    choose_ = kit::pushButton(QStringLiteral("Choose Project\u2026"), kit::ControlSize::large, true);
    choose_->setObjectName(QStringLiteral("chooseProjectButton"));
    // With `this` as the context object, Qt drops the connection when the screen is destroyed.
    connect(choose_, &QPushButton::clicked, this, [this] { context_.coordinator.addApp(); });
    zone->addWidget(choose_, 0, Qt::AlignHCenter);
    dropZone_ = new kit::DropZoneView(zoneContent);
    dropZone_->setObjectName(QStringLiteral("welcomeDropZone"));
    dropZone_->setMinimumHeight(210);
    // The callback is a plain function object that Qt doesn't disconnect, so it holds a QPointer,
    // which turns null once the screen is gone.
    dropZone_->onDrop = [self = QPointer<WelcomeViewController>(this)](const std::filesystem::path& project) {
        if (self)
            self->context_.coordinator.openProject(project);
    };

    checks_ = new QWidget;
    checks_->setObjectName(QStringLiteral("welcomeChecks"));
    checksLayout_ = new CentredFlowLayout(8, 8, checks_);
    // The row's height depends on its width: pills that wrap to a second line need a taller row,
    // and the flag tells the surrounding layout to ask for it.
    QSizePolicy flow(QSizePolicy::Preferred, QSizePolicy::Preferred);
    flow.setHeightForWidth(true);
    checks_->setSizePolicy(flow);

    // One line under the pills where it fits; where it doesn't, it wraps beside its lock.
    auto* privacyText = kit::centredCaption(
        QStringLiteral("No account needed. Your keys stay in your Keychain, and your files go only to your own host."));
    // Maximum keeps the label from growing beyond its natural width, so the lock stays right
    // beside the text. It can still shrink, and then needs more height for the wrapped lines.
    QSizePolicy natural(QSizePolicy::Maximum, QSizePolicy::Preferred);
    natural.setHeightForWidth(true);
    privacyText->setSizePolicy(natural);
    privacyText->setObjectName(QStringLiteral("welcomePrivacy"));
    auto* privacy = new QWidget;
    auto* privacyLayout = new QHBoxLayout(privacy);
    privacyLayout->setContentsMargins(0, 0, 0, 0);
    privacyLayout->setSpacing(6);
    // This stretch and the equal one at the end share the spare width, which centres the lock and
    // its text as a pair.
    privacyLayout->addStretch(1);
    privacyLayout->addWidget(symbolLabel("lock.fill", kit::Tone::tertiaryLabel, 11, colours), 0, Qt::AlignVCenter);
    privacyLayout->addWidget(privacyText, 0, Qt::AlignVCenter);
    privacyLayout->addStretch(1);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Spacing is zero because the gaps differ from one part to the next; each is added by hand
    // below.
    layout->setSpacing(0);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(title);
    layout->addSpacing(14);
    layout->addWidget(subtitleRow);
    layout->addSpacing(28);
    layout->addWidget(dropZone_);
    layout->addSpacing(24);
    layout->addWidget(checks_);
    layout->addSpacing(30);
    layout->addWidget(privacy);

    auto* page = new kit::PageView(column, true, 640, 40);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(page);

    // Made last: refreshChecks fills checksLayout_, which has to exist before the loop can call
    // it.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] { refreshChecks(); });
}

// observation_ is the last member and so is destroyed first, while context_, which its callback
// reads, still exists. Keep it last when adding members.
WelcomeViewController::~WelcomeViewController() = default;

// Rebuilds the whole row instead of updating single pills. The status is read once into a local
// copy, so the three pills describe the same moment.
void WelcomeViewController::refreshChecks() {
    const EnvironmentStatus status = context_.model.status.get();
    const bool simulated = context_.model.env.simulateApple;
    // The loop runs after a change, never inside a pill's own click, so the old pills can go at once.
    while (QLayoutItem* item = checksLayout_->takeAt(0)) {
        // takeAt only hands over the layout item; the widget is still a child of checks_ and has
        // to be deleted as well, and fetched before its item goes. The loop ends on the null that
        // QLayout prescribes for an index out of range.
        delete item->widget();
        delete item;
    }
    for (const WelcomeCheck& check :
         {xcodeCheck(status), signingCheck(status, simulated), notaryCheck(status, simulated)}) {
        QWidget* pill = makeCheck(check);
        // Adding the pill also makes it a child of checks_, which owns it from then on.
        checksLayout_->addWidget(pill);
        // Shown now rather than when the layout gets round to it, so a change never leaves the row empty.
        pill->show();
    }
}

// Returns a pill without a parent, which the caller must put into a layout or delete. A button
// appears only when the check has a title for one.
QWidget* WelcomeViewController::makeCheck(const WelcomeCheck& check) {
    using Outcome = WelcomeCheck::Outcome;
    const QPalette colours = QApplication::palette();
    QWidget* symbol = nullptr;
    switch (check.outcome) {
    case Outcome::neutral:
        symbol = symbolLabel("circle.dotted", kit::Tone::secondaryLabel, 13, colours);
        break;
    case Outcome::ok:
        symbol = kit::statusBadge(true, 13);
        break;
    case Outcome::needsAttention:
        symbol = kit::statusBadge(false, 13);
        break;
    }
    auto* text = new QLabel(kit::qs(check.text));
    text->setObjectName(QStringLiteral("welcomeCheckText"));
    // QLabel would otherwise guess whether the text is rich text; a version string from the status
    // is to be shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setFont(kit::systemFont(12));
    text->setForegroundRole(check.outcome == Outcome::needsAttention ? QPalette::WindowText
                                                                     : QPalette::PlaceholderText);
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    if (check.buttonTitle) {
        QPushButton* button = kit::pushButton(kit::qs(*check.buttonTitle), kit::ControlSize::small, true);
        button->setObjectName(QStringLiteral("welcomeCheckButton"));
        // Copied by value, since `check` refers to a temporary list in refreshChecks that is long
        // gone when the button is clicked.
        const auto action = check.action;
        connect(button, &QPushButton::clicked, this, [this, action] { perform(action); });
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The button is taller than the text, so a pill with one gets 3 instead of 6 above and below,
    // and 4 instead of 12 on the right, where the button sits close to the rounded end.
    const QMargins insets = check.buttonTitle ? QMargins(11, 3, 4, 3) : QMargins(11, 6, 12, 6);
    auto* pill = new kit::CardView(content, insets);
    pill->setObjectName(QStringLiteral("welcomeCheck"));
    pill->setCapsule(true);
    if (check.outcome == Outcome::needsAttention) {
        pill->setFill(kit::Shade{kit::Tone::orange, 0.14});
        pill->setStroke(kit::Shade{kit::Tone::orange, 0.35});
    } else {
        pill->setFill(kit::Shade{kit::Tone::quaternaryFill, 1});
        pill->setStroke(std::nullopt);
    }
    // The pill keeps its natural size; when space runs short the row wraps instead of squeezing a
    // pill.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// Runs inside the click of a button that refreshChecks deletes, so nothing here may rebuild the
// row directly; that is left to the observation loop.
void WelcomeViewController::perform(WelcomeCheck::Action action) {
    switch (action) {
    case WelcomeCheck::Action::showXcodeHelp:
        showXcodeHelp();
        break;
    case WelcomeCheck::Action::setUpNotary:
        context_.coordinator.showNotaryKeySheet();
        break;
    case WelcomeCheck::Action::none:
        break;
    }
}

void WelcomeViewController::showXcodeHelp() {
    // The coordinator's how-to sheet for a problem, titled with the problem's title; no app is involved.
    const Problem problem = xcodeHelpProblem(context_.model.status.get());
    context_.coordinator.perform(Problem::Action::showMeHow, problem, Uuid{}, std::nullopt);
}

} // namespace qm
