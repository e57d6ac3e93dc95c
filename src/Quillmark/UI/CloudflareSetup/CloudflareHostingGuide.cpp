/*
 * Runs a dialog that obtains an R2 bucket and upload key along one of two paths: a shared session
 * that moves through phases, or credentials typed in and tested here. The handlers given to the
 * cards change either state_ or the session, and render() turns both into a list of cards and fits
 * the widgets to it. Typed credentials go through checkConnection(), whose background task reports
 * to connectionChecked(), before useTypedKey() can pass them on. Both paths end the session and
 * then leave through handOver(), whose callback may destroy the dialog.
 */
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"

#include "Hosting/R2Destination.hpp"
#include "Hosting/R2Error.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/Model/UploadClients.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideCards.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideStepCard.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

namespace {

using namespace hosting_guide;

/// The by-hand key's test; the sheet stops it when it goes.
Task<void> runConnectionCheck(QPointer<CloudflareHostingGuide> guide, std::shared_ptr<const R2Host> host,
                              R2UploadSettings settings, std::string secret, UploadLocation location) {
    // A test that runs to its end fills just one of these: passed on success, failure on an
    // exception.
    std::optional<HostingGuideConnection> passed;
    std::optional<std::string> failure;
    try {
        // The work holds its own copies, including a share of the host, so it doesn't depend on
        // the sheet staying alive.
        auto work = [host, settings, folder = location.folder](std::stop_token stop) {
            return R2ConnectionCheck::run(*host, settings, folder, std::move(stop));
        };
        const R2ConnectionCheck check = co_await background(std::move(work));
        // Records the values that were tested rather than the form's present text, so render() can
        // tell whether the user has typed something else since.
        passed = HostingGuideConnection{check, settings, secret, location.folder.text()};
    } catch (const CancellationError&) {
        // Rethrown so that a stopped test ends here. The handler below would turn it into a
        // failure sentence, and the sheet would be told of an outcome.
        throw;
    } catch (const std::exception& e) {
        failure = e.what(); // R2Error's sentence
    }
    // The QPointer reads null once the sheet is destroyed, so a test that finishes late has nobody
    // to report to and skips the call.
    if (guide)
        guide->connectionChecked(std::move(passed), std::move(failure));
}

} // namespace

CloudflareHostingGuide::CloudflareHostingGuide(const ScreenContext& context, Options options, QWidget* parent)
    : QDialog(parent), context_(context), options_(std::move(options)) {
    // The default factory holds a reference to the environment, not a copy, so the environment
    // must outlive these options.
    if (!options_.makeR2Host)
        options_.makeR2Host = [&env = context_.model.env](const R2UploadSettings& settings, const std::string& secret) {
            return makeR2Host(env, settings, secret);
        };
    // Without a sign-in to offer, the only way on is by hand.
    state_.usesKey = !options_.session->authorizing();

    handlers_.act = [this](Action action) { act(action); };
    handlers_.pickAccount = [this](std::size_t index) {
        const auto phase = options_.session->phase.get();
        // The phase may have moved on since the picker was filled, so the index is checked against
        // the list as it is now. With two accounts, index 2 changes nothing, and the render below
        // puts the picker back to the stored choice.
        if (phase.kind == CloudflareSetupSession::Phase::Case::chooseAccount && index < phase.accounts().size())
            state_.selectedAccount = phase.accounts()[index];
        render();
    };
    // The address lives in the session, not in state_, so both paths share it: checkConnection()
    // reads the same text through inputs().
    handlers_.editDomain = [this](const std::string& text) { options_.session->domain = text; };
    handlers_.editKeyField = [this](HostingGuideKeyField field, const std::string& text) { editKeyField(field, text); };
    handlers_.openLink = [this](const Url& url) { context_.workspace.openLink(url.text()); };

    setObjectName(QStringLiteral("cloudflareHostingGuide"));
    setWindowTitle(kit::qs(std::string(hosting_guide::title)));
    setFixedSize(600, 680);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 22, 24, 14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* heading = kit::titleLabel(kit::qs(std::string(hosting_guide::title)));
    heading->setObjectName(QStringLiteral("guideTitle"));
    titles->addWidget(heading);
    subtitle_ = kit::secondaryLabel(QString(), 13);
    subtitle_->setObjectName(QStringLiteral("guideSubtitle"));
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    header->addSpacing(16);
    usesKey_ = new QCheckBox(kit::actionTitle(QStringLiteral("Use a Key")));
    usesKey_->setObjectName(QStringLiteral("useKeySwitch"));
    usesKey_->setFont(kit::systemFont(11));
    // The style marks a check box's focus only after Tab, not where a rebuild puts the keyboard.
    kit::markKeyboardFocus(*usesKey_);
    usesKey_->setToolTip(kit::plainToolTip(
        QStringLiteral("Make the bucket and key yourself in the Cloudflare dashboard, and paste the key here.")));
    header->addWidget(usesKey_, 0, Qt::AlignTop);
    connect(usesKey_, &QCheckBox::toggled, this, [this](bool on) { setUsesKey(on); });
    root->addLayout(header);

    scroll_ = new QScrollArea;
    scroll_->setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds
    scroll_->setObjectName(QStringLiteral("guideScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("guideColumn"));
    cards_ = new QVBoxLayout(column);
    cards_->setContentsMargins(22, 4, 22, 4);
    cards_->setSpacing(12);
    // The stretch stays last and pushes the cards to the top. render() inserts new cards in front
    // of it.
    cards_->addStretch(1);
    scroll_->setWidget(column);
    root->addWidget(scroll_, 1);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    root->addWidget(divider);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 16, 24, 16);
    footer->addStretch(1);
    closeButton_ = kit::pushButton(QStringLiteral("Close"), kit::ControlSize::regular);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    // Qt makes push buttons in a dialog auto-default, so without this Return pressed in a text
    // field could press Close.
    closeButton_->setAutoDefault(false);
    connect(closeButton_, &QPushButton::clicked, this, [this] { closeGuide(); });
    footer->addWidget(closeButton_);
    root->addLayout(footer);

    // Made last, because render() uses the subtitle, the check box and the card column, which must
    // all exist before the loop can call it.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] { render(); });
}

CloudflareHostingGuide::~CloudflareHostingGuide() {
    // The loop goes before the session ends, so the change that ending makes cannot call render()
    // on a sheet that is being destroyed.
    observation_.reset();
    endSession();
}

std::vector<HostingGuideStepCard*> CloudflareHostingGuide::cardViews() const {
    return cardViews_;
}

// Copies state_ as it stands now, so a caller that changes state_ afterwards must refresh its
// copy, as render() does.
HostingGuideInputs CloudflareHostingGuide::inputs() const {
    return HostingGuideInputs{options_.appName, HostingGuideSessionView::of(*options_.session), state_,
                              context_.model.env.simulateApple};
}

void CloudflareHostingGuide::render() {
    // Cards rebuilt below are read, and reached by Tab, in their places; a focus that went with one moves on.
    const kit::Rebuilding rebuilding(*this);
    HostingGuideInputs in = inputs();
    // A passed test vouches only for what it tested: once the form or the address differs it is gone.
    forgetStaleConnection(state_, in.session, in.allowLocalHTTP);
    // The snapshot was taken before the stale test was dropped. Without this second copy the cards
    // would still be built from the old result.
    in.state = state_;

    subtitle_->setText(kit::qs(subtitle(state_.usesKey, options_.appName)));
    usesKey_->setVisible(in.session.hasAuthorizer);
    {
        // setChecked() emits toggled, which would call setUsesKey() and so render() again from
        // inside this one.
        const QSignalBlocker quiet(usesKey_);
        usesKey_->setChecked(state_.usesKey);
    }

    const std::vector<Card> shown = cards(in);
    // Card views are reused by position, and the list grows or shrinks only at its end. Going from
    // four cards to two deletes the last two and refills the first two. The insert index equals
    // the number of cards, which is the place just before the stretch.
    while (cardViews_.size() < shown.size()) {
        auto* view = new HostingGuideStepCard(handlers_);
        cards_->insertWidget(static_cast<int>(cardViews_.size()), view);
        cardViews_.push_back(view);
    }
    while (cardViews_.size() > shown.size()) {
        delete cardViews_.back();
        cardViews_.pop_back();
    }
    // Field texts travel beside the cards, not inside them. The address and key field views
    // compare them with what they already show.
    const HostingGuideFieldValues values{in.session.domain, state_.accountID, state_.bucket, state_.keyID,
                                         state_.secret};
    for (std::size_t i = 0; i < shown.size(); ++i)
        cardViews_[i]->show(shown[i], values);
}

void CloudflareHostingGuide::setUsesKey(bool usesKey) {
    // Only which path shows changes: the session's work goes on.
    state_.usesKey = usesKey;
    render();
}

void CloudflareHostingGuide::editKeyField(HostingGuideKeyField field, const std::string& text) {
    switch (field) {
    case HostingGuideKeyField::accountID:
        state_.accountID = text;
        break;
    case HostingGuideKeyField::bucket:
        state_.bucket = text;
        break;
    case HostingGuideKeyField::keyID:
        state_.keyID = text;
        break;
    case HostingGuideKeyField::secret:
        state_.secret = text;
        break;
    }
    // Rendering after each edit drops a passed test as soon as the form no longer matches it.
    render();
}

void CloudflareHostingGuide::act(Action action) {
    // The session is read at the moment of the tap.
    const auto& session = options_.session;
    switch (action) {
    case Action::begin:
        session->begin();
        break;
    case Action::signIn:
        session->signIn();
        break;
    case Action::chooseAccount: {
        const auto phase = session->phase.get();
        if (phase.kind != CloudflareSetupSession::Phase::Case::chooseAccount || phase.accounts().empty())
            break;
        const auto& accounts = phase.accounts();
        // The stored choice may come from an earlier list. If B was picked but the list is now A
        // and C, the first account, A, is used. The same happens when nothing was picked.
        const bool pickedIsListed = state_.selectedAccount && std::find(accounts.begin(), accounts.end(),
                                                                        *state_.selectedAccount) != accounts.end();
        session->account = pickedIsListed ? state_.selectedAccount->id : accounts.front().id;
        session->signIn();
        break;
    }
    case Action::acceptOffer:
        session->acceptOffer();
        break;
    case Action::useResult: {
        const auto phase = session->phase.get();
        if (phase.kind == CloudflareSetupSession::Phase::Case::finished)
            useResult(phase.result());
        break;
    }
    case Action::checkConnection:
        checkConnection();
        break;
    case Action::useTypedKey:
        useTypedKey();
        break;
    }
}

void CloudflareHostingGuide::useResult(const CloudflareHostingResult& result) {
    // The claim takes the sign-in out of the session first, so ending it deletes no key.
    auto claim = options_.session->makeClaim();
    // Built in full before the session ends, so nothing needs to be read from the session
    // afterwards.
    R2HostingResult handed = automaticResult(result, std::move(claim));
    endSession();
    handOver(std::move(handed));
}

void CloudflareHostingGuide::checkConnection() {
    const HostingGuideInputs in = inputs();
    const auto settings = typedSettings(in.state, in.session.domain);
    const auto location = updateLocation(in.session, in.allowLocalHTTP);
    // Without usable settings or an address no test starts, and the state stays as it was.
    if (!settings || !location)
        return;
    // The earlier outcome is cleared before rendering, so the sheet doesn't show an old pass or
    // failure while the new test runs.
    state_.connecting = true;
    state_.failure.reset();
    state_.connected.reset();
    render();
    const std::string secret = trimmedSecret(state_.secret);
    auto host = options_.makeR2Host(*settings, secret);
    // The coroutine takes settings, secret and address by value, so typing during the test doesn't
    // alter what is tested.
    connectionCheck_ = spawn(context_.mainQueue, runConnectionCheck(QPointer<CloudflareHostingGuide>(this),
                                                                    std::move(host), *settings, secret, *location));
}

// Sets both outcomes, so a new one replaces the old whichever way it went. If the form changed
// during the test, render() drops the pass at once.
void CloudflareHostingGuide::connectionChecked(std::optional<HostingGuideConnection> passed,
                                               std::optional<std::string> failure) {
    state_.connecting = false;
    state_.connected = std::move(passed);
    state_.failure = std::move(failure);
    render();
}

void CloudflareHostingGuide::useTypedKey() {
    auto handed = typedKeyResult(inputs());
    if (!handed)
        return;
    endSession();
    handOver(std::move(*handed));
}

// The callback may close or even delete the sheet. It therefore runs from a local copy, as
// options_ could vanish during the call, and the QPointer is checked before any member is touched.
// A sheet that is already hidden isn't closed a second time.
void CloudflareHostingGuide::handOver(R2HostingResult result) {
    const QPointer<CloudflareHostingGuide> self(this);
    if (auto onUse = options_.onUse)
        onUse(std::move(result));
    if (self && isVisible())
        QDialog::done(QDialog::Accepted);
}

// Uses the same guards as handOver(), since onClose may delete the sheet too. The session has
// already ended when the opener hears of it.
void CloudflareHostingGuide::closeGuide() {
    endSession();
    const QPointer<CloudflareHostingGuide> self(this);
    if (auto onClose = options_.onClose)
        onClose();
    if (self && isVisible())
        QDialog::done(QDialog::Rejected);
}

void CloudflareHostingGuide::keyPressEvent(QKeyEvent* event) {
    // Taken before QDialog sees it, because Qt answers Escape with reject(), which would end the
    // session without running onClose.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeGuide();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CloudflareHostingGuide::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The keys a person types at once go into the address, not to the first control of the header.
    auto* field = findChild<QLineEdit*>(QStringLiteral("addressField"));
    // The field is found by the object name AddressEntryView gives it. It may be absent or
    // disabled, depending on the cards shown, and then focus falls back to the general rule.
    if (field != nullptr && field->isVisibleTo(this) && field->isEnabled() && !field->isReadOnly())
        field->setFocus(Qt::OtherFocusReason);
    else
        kit::focusIfLost(*this);
}

void CloudflareHostingGuide::closeEvent(QCloseEvent* event) {
    endSession(); // closed by its opener or the window's own button: only "any disappearance"
    QDialog::closeEvent(event);
}

// Qt's reject() goes on to the virtual done(), so endSession() runs twice on this path, and the
// destructor calls it once more. Ending must therefore stay harmless when repeated.
void CloudflareHostingGuide::reject() {
    endSession();
    QDialog::reject();
}

void CloudflareHostingGuide::done(int result) {
    endSession();
    QDialog::done(result);
}

void CloudflareHostingGuide::endSession() {
    if (options_.session)
        options_.session->end();
}

} // namespace qm
