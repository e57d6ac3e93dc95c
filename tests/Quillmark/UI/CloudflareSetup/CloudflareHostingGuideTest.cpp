/*
 * Drives the Cloudflare hosting guide through its fields, buttons and keys, against a simulated
 * account kept in a folder and, for a key typed by hand, against s3rver on loopback. The fixture
 * makes a session and a guide that shows it; a click or a typed text changes the session or the
 * guide's own state, and the cards are read back once the harness's queue has run. Steps that take
 * time advance on the virtual clock, so a test settles at a phase before it looks at the screen
 * for it. Results come back through the opener's callbacks, and tests of single screens set the
 * session's phase directly.
 */
#include "HostingGuideFixtures.hpp"

#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Hosting/FileDigest.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/S3rverPeer.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "Quillmark/Model/UploadClients.hpp"
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideNumberedList.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideOpener.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideStepCard.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideTextView.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "fakes/VirtualTime.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using namespace hosting_guide;

// The typed-key test enters this same ID in upper case with blanks around it and expects exactly
// this form back.
const std::string accountID = "0123456789abcdef0123456789abcdef";
// s3rver is started knowing this key ID, so a check with another one, such as 32 zeros, is refused
// by the server itself.
const std::string keyID = "fedcba9876543210fedcba9876543210";

class CloudflareHostingGuideTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the project, session and guide below are all made from
    // its context, queue or clock.
    ScreenHarness h;
    Project project = placedProject(h, "Pebble", "https://updates.example.org/pebble/");
    // What onUse handed over, in order. It isn't emptied between two guides opened in one test,
    // and neither is the count of onClose calls below.
    std::vector<R2HostingResult> used;
    int closed = 0;
    // Held here as well as by the guide, so a test can still read the phase and the grant after
    // the guide has closed.
    std::shared_ptr<CloudflareSetupSession> session;
    // Turns null when the guide is destroyed, whether by a test's own delete or along with a
    // parent dialog. The delete in TearDown then does nothing instead of freeing the guide twice.
    QPointer<CloudflareHostingGuide> guide;

    void TearDown() override {
        delete guide.data();
        // Closing a guide can leave work under way, such as giving the sign-in back. It has to run
        // out here, while the harness it uses still exists.
        settle([] { return backgroundWorkInFlight() == 0; });
    }

    // Makes a session for the project, puts a guide on it and runs the queue, so the first cards
    // are there on return. The guide gets no parent and its pointer replaces the last one, so a
    // test that opens a second guide deletes the first beforehand.
    void open(std::optional<CloudflareAppAddress> fixed = std::nullopt, CloudflareHostingGuide::MakeR2Host host = {},
              bool withAuthorizer = true) {
        HostingGuideRequest request{project.name, {project.name, project.bundleIdentifier}, std::move(fixed), {}, {}};
        session = makeHostingGuideSession(h.context(), request);
        if (!withAuthorizer) {
            // Builds the session again from bare options, taking over the names and the fixed
            // address already worked out and leaving the sign-in unset. Queue and clock must still
            // be the harness's, or settle would have no hold on this session.
            auto options = CloudflareSetupSession::Options{};
            options.appName = session->appName();
            options.folderName = session->folderName();
            options.fixed = session->fixed();
            options.queue = &h.queue;
            options.clock = h.clock;
            session = CloudflareSetupSession::make(std::move(options));
        }
        CloudflareHostingGuide::Options options;
        options.appName = session->appName();
        options.session = session;
        options.onUse = [this](R2HostingResult r) { used.push_back(std::move(r)); };
        options.onClose = [this] { ++closed; };
        options.makeR2Host = std::move(host);
        guide = new CloudflareHostingGuide(h.context(), std::move(options));
        guide->show();
        h.queue.runUntilIdle();
    }

    // Runs the queue and the virtual clock until `done` holds, letting Qt handle its events in
    // between. Tests assert the result wherever later lines depend on the state being reached.
    bool settle(const std::function<bool()>& done) {
        return fakes::settleInVirtualTime(h.queue, *h.clock, done, [] { QApplication::processEvents(); });
    }
    // Compares the kind alone, so the plan or result a phase carries goes unchecked. Where the
    // step matters a test compares the whole phase, as with Phase::working(Step::domain).
    bool settleAt(PhaseCase kind) {
        return settle([&] { return session->phase.get().kind == kind; });
    }

    // The account's state lives in the folder under simulatedCloudflareRoot, so a second object on
    // the same folder changes what the session will find. The whole world is read, changed and
    // written back, so call this before the session begins work, not during it.
    void editWorld(const std::function<void(SimulatedCloudflare::World&)>& change) {
        SimulatedCloudflare account(*h.env().simulatedCloudflareRoot, {}, *h.clock);
        auto world = account.readWorld();
        change(world);
        account.writeWorld(world);
    }

    // A miss is recorded as a failure but still returns null and lets the test run on, which is
    // why click and type assert the pointer first. To show that a widget is absent, tests ask
    // findChild directly, since a miss there is what they want.
    template <class T> T* find(const QString& name) {
        auto* found = guide->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QPushButton* actionButton(Action action) { return find<QPushButton>(actionObjectName(action)); }
    // A disabled button would swallow the click without a sign, so it is a failure here. The
    // asserts leave this helper, not the test that called it. The queue runs once afterwards;
    // anything that needs time to pass still needs settle.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        h.queue.runUntilIdle();
    }
    void type(const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr);
        // Selecting the old text first makes the new keys replace it. Real key events are sent, so
        // the field's own handling of edits runs as it does for a person.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        h.queue.runUntilIdle();
    }
    // Reads the cards afresh on each call, because a change of phase can add, drop or replace
    // them.
    std::vector<std::string> cardTitles() {
        std::vector<std::string> titles;
        for (auto* card : guide->cardViews())
            titles.push_back(card->card().title);
        return titles;
    }
    /// Scrolls to the end, as a person does to reach the last card's button, and saves the sheet's picture.
    void picture(const std::string& name) {
        // The queue and Qt's events run first, so that a card added by the last change is laid out
        // and counts in the scroll bar's maximum.
        h.queue.runUntilIdle();
        QApplication::processEvents();
        auto* bar = find<QScrollArea>(QStringLiteral("guideScroll"))->verticalScrollBar();
        bar->setValue(bar->maximum());
        saveScreenshot(*guide, "hosting-guide-" + name);
    }
    /// The words of every sentence view inside a card, in order.
    static std::vector<std::string> sentences(QWidget* card) {
        // Visibility is asked relative to the card, so a sentence hidden inside it is left out,
        // while whether the guide around it is on screen makes no difference.
        std::vector<std::string> out;
        for (auto* view : card->findChildren<HostingGuideTextView*>())
            if (view->isVisibleTo(card))
                out.push_back(view->shownText().toStdString());
        return out;
    }
};

TEST_F(CloudflareHostingGuideTest, SetsUpSimulatedHostingFromItsButtons) {
    // With example.org already in the account the session can go straight on to offer a bucket. An
    // account without zones ends at noZone instead, as the test of the key switch uses.
    editWorld([](auto& w) {
        w.zones = {CloudflareZone{"zone-1", "example.org", true, {"ada.ns.cloudflare.com"}, std::nullopt}};
    });
    open();
    EXPECT_EQ(guide->windowTitle(), "Set Up Hosting on Cloudflare");
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Choose your address", "Sign in to Cloudflare"}));
    EXPECT_FALSE(actionButton(Action::begin)->isEnabled()) << "no address yet";
    picture("start");

    // Kept to compare with the field found after typing: a card built anew would hold another
    // QLineEdit, and the cursor would be lost with the old one.
    auto* field = find<QLineEdit>(QStringLiteral("addressField"));
    type(QStringLiteral("addressField"), QStringLiteral("Updates.Example.ORG"));
    // The session keeps the text as typed, and the address worked out from it is in lower case:
    // Updates.Example.ORG gives updates.example.org, followed by the app's folder pebble and the
    // feed's file name.
    EXPECT_EQ(session->domain.get(), "Updates.Example.ORG");
    EXPECT_EQ(find<HostingGuideTextView>(QStringLiteral("addressFeedback"))->shownText(),
              "Your update address: https://updates.example.org/pebble/appcast.xml");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("addressField")), field) << "typing keeps the field, and its cursor";
    picture("typed-address");

    click(actionButton(Action::begin));
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("addressField"))->isEnabled()) << "signing in";
    ASSERT_TRUE(settleAt(PhaseCase::offerMake));
    EXPECT_EQ(cardTitles(),
              (std::vector<std::string>{"Choose your address", "Sign in to Cloudflare", "Make a bucket"}));
    EXPECT_EQ(sentences(guide->cardViews()[2]),
              (std::vector<std::string>{"No bucket in this account serves updates.example.org yet, and nothing else "
                                        "does. Quillmark makes updates-example-org, attaches updates.example.org to "
                                        "it, and makes an upload key that reaches only that bucket."}));
    picture("offer-make");

    click(actionButton(Action::acceptOffer));
    // Waits for one exact step, so that virtual time stops in the middle of the work and the
    // picture shows some steps done and others still to come.
    ASSERT_TRUE(settle([&] { return session->phase.get() == Phase::working(Step::domain); }));
    picture("working");
    ASSERT_TRUE(settleAt(PhaseCase::finished));
    EXPECT_EQ(cardTitles().back(), "Use it");
    picture("finished");

    click(actionButton(Action::useResult));
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].folder, "https://updates.example.org/pebble/");
    EXPECT_EQ(used[0].upload.bucket, "updates-example-org");
    EXPECT_TRUE(used[0].upload.automatic);
    ASSERT_NE(used[0].claim, nullptr) << "the key is claimed for the opener";
    EXPECT_EQ(used[0].claim->keyID(), used[0].upload.keyID);
    EXPECT_FALSE(session->hasGrant()) << "the sign-in went with the claim";
    settle([] { return backgroundWorkInFlight() == 0; });
    EXPECT_FALSE(guide && guide->isVisible()) << "the guide closes after handing the result over";
    SimulatedCloudflare account(*h.env().simulatedCloudflareRoot, {}, *h.clock);
    EXPECT_EQ(account.keyIDs(), (std::vector<std::string>{used[0].upload.keyID})) << "kept until the opener decides";
    // The claim leaves the fate of the new key to the opener. Until now the key was still in the
    // account; discarding the claim removes it in the background, so the account is read again
    // only after that work has ended.
    used[0].claim->discard();
    settle([] { return backgroundWorkInFlight() == 0; });
    EXPECT_TRUE(account.keyIDs().empty());
    // Handing over a result isn't reported as a close: the opener hears of it through onUse alone,
    // though the guide has closed too.
    EXPECT_EQ(closed, 0);
}

// A button pressed by keyboard that moves the guide on goes with the card it was on: the focus goes on to the
// button that comes next, so the next Space goes on too.
// The guide opens ready to type the address: the keys a person presses go into its field, not to nothing.
TEST_F(CloudflareHostingGuideTest, OpensWithTheFocusInTheAddressField) {
    QDialog connectSheet;
    connectSheet.show();
    // QApplication::focusWidget() is null while no window of the application is active, so both
    // the sheet and the guide are waited for before the focus is read.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&connectSheet));
    openHostingGuide(h.context(), HostingGuideRequest{"Pebble", {"Pebble", "com.example.Pebble"}, std::nullopt, {}, {}},
                     &connectSheet);
    // openHostingGuide returns the session, so the guide is looked up among the sheet's children.
    // Storing it in the fixture's pointer lets find work on it; the sheet, as its parent, destroys
    // it at the end of the test.
    guide = connectSheet.findChild<CloudflareHostingGuide*>();
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(guide.data()));
    settle([] { return true; });
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, find<QLineEdit>(QStringLiteral("addressField")))
        << "the focus is on " << (focused != nullptr ? focused->objectName().toStdString() : std::string("nothing"));
}

TEST_F(CloudflareHostingGuideTest, TheFocusGoesOnToTheButtonThatComesNext) {
    editWorld([](auto& w) {
        w.zones = {CloudflareZone{"zone-1", "example.org", true, {"ada.ns.cloudflare.com"}, std::nullopt}};
    });
    open();
    guide->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(guide.data()));
    type(QStringLiteral("addressField"), QStringLiteral("updates.example.org"));
    // Space and Return both press the button with the keyboard, as in every dialog.
    const struct {
        Action pressed;
        Qt::Key key;
        PhaseCase reached;
        Action next;
    } steps[] = {
        {Action::begin, Qt::Key_Space, PhaseCase::offerMake, Action::acceptOffer},
        {Action::acceptOffer, Qt::Key_Return, PhaseCase::finished, Action::useResult},
    };
    // The second row starts on the button where the first one ended: begin leads to acceptOffer,
    // and acceptOffer to useResult. The next button is looked up after the phase is reached, since
    // it doesn't exist before.
    for (const auto& step : steps) {
        QPushButton* button = actionButton(step.pressed);
        ASSERT_NE(button, nullptr);
        const std::string title = button->text().toStdString(); // the button goes with its card
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, step.key);
        ASSERT_TRUE(settleAt(step.reached)) << title;
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, actionButton(step.next))
            << "after " << title << " the focus is on "
            << (focused != nullptr ? focused->objectName().toStdString() : std::string("nothing"));
    }
    QPushButton* use = actionButton(Action::useResult);
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->text(), QStringLiteral("Use This Address"));
    // QTest::keyClick delivers the key to the widget it is given, focused or not. This check is
    // what shows that a person's Return would arrive there.
    ASSERT_TRUE(use->hasFocus());
    QTest::keyClick(use, Qt::Key_Return);
    h.queue.runUntilIdle();
    EXPECT_EQ(used.size(), 1u) << "Return on the focused \"Use This Address\" uses the address";
}

TEST_F(CloudflareHostingGuideTest, EveryPhaseHasItsScreen) {
    const auto plan = movePlan(3, 1, 2'500'000);
    auto finishedMove = result(CloudflareHostingResult::Outcome::moved({3, 1}));
    finishedMove.addressAnswered = false;
    struct Case {
        std::string name;
        Phase phase;
        std::vector<Step> steps;
        std::string lastTitle;
    };
    const std::vector<Case> cases{
        {"signing-in", Phase::signingIn(), {}, "Sign in to Cloudflare"},
        {"checking", Phase::checking(), {}, "Sign in to Cloudflare"},
        {"planning", Phase::planning(), {}, "Sign in to Cloudflare"},
        {"choose-account",
         Phase::chooseAccount({{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Personal"}, {accountID, "Pebble & Co"}}),
         {},
         "Sign in to Cloudflare"},
        {"failed",
         Phase::failed("Quillmark uploads an app to one bucket, but updates.example.org is served by the bucket "
                       "old-bucket, and no bucket serves dl.example.org. Attach both addresses to one bucket in "
                       "Cloudflare, then click Try Again."),
         {},
         "Sign in to Cloudflare"},
        {"expired", Phase::signInExpired(), {}, "Sign in to Cloudflare"},
        {"nameservers", Phase::waitingForNameservers(pendingZone()), {}, "Move example.org to Cloudflare"},
        {"no-zone", Phase::noZone(), {}, "Add your domain to Cloudflare"},
        {"r2-off", Phase::r2Off(), {}, "Turn on R2"},
        {"offer-move", Phase::offerMove(plan), {}, "Move updates.example.org to Cloudflare"},
        {"working-move",
         Phase::working(Step::upload),
         {Step::download, Step::bucket, Step::key, Step::upload, Step::domain, Step::address},
         "Quillmark moves updates.example.org"},
        {"finished-move", Phase::finished(finishedMove), {}, "Use it"},
    };
    open();
    session->domain = "updates.example.org";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps and phase are both in place before the queue runs, so the working screen is drawn
        // with the list its step belongs to. A case without steps also clears the list left by an
        // earlier one.
        session->steps = c.steps;
        session->phase = c.phase;
        h.queue.runUntilIdle();
        ASSERT_FALSE(cardTitles().empty());
        EXPECT_EQ(cardTitles().back(), c.lastTitle);
        picture(c.name);
    }
    // The pieces a person reads there.
    session->phase = Phase::waitingForNameservers(pendingZone());
    h.queue.runUntilIdle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("nameServers"))->text(), "ada.ns.cloudflare.com\nbob.ns.cloudflare.com");
    auto* list = guide->cardViews()[2]->findChild<HostingGuideNumberedList*>();
    ASSERT_NE(list, nullptr);
    // Lines are counted from 0 and shown from 1, so index 1 reads "2.".
    EXPECT_EQ(list->numberText(1), "2.");
    EXPECT_EQ(list->lineText(0), "At the company where you bought example.org, find its nameservers.");

    // A row's mark follows from its place in this list relative to the step under way. The address
    // step is third, so the two before it are done and key, after it, hasn't started. In the
    // moving case above, key comes before upload, so the order belongs to the list and not to the
    // step.
    session->steps = {Step::bucket, Step::domain, Step::address, Step::key};
    session->phase = Phase::working(Step::address);
    h.queue.runUntilIdle();
    const auto rows = guide->cardViews()[2]->findChildren<QWidget*>(QStringLiteral("stepRow"));
    ASSERT_EQ(rows.size(), 4);
    std::vector<int> marks;
    for (auto* row : rows)
        marks.push_back(row->property("stepMark").toInt());
    EXPECT_EQ(marks, (std::vector<int>{0, 0, 1, 2})) << "done, done, under way, not started";
    picture("working-make");
}

TEST_F(CloudflareHostingGuideTest, AFixedAddressShowsInItsBoxAndAmazonsIsRefused) {
    open(fixedAt("https://dl.example.org/app/", true));
    EXPECT_EQ(find<QLabel>(QStringLiteral("fixedAddress"))->text(), "https://dl.example.org/app/appcast.xml");
    EXPECT_EQ(guide->findChild<QLineEdit*>(QStringLiteral("addressField")), nullptr) << "no field to type in";
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Your address", "Sign in to Cloudflare"}));
    picture("fixed-address");
    // Deleted by hand because open is about to replace the pointer, and TearDown would then reach
    // only the second guide.
    delete guide.data();

    open(CloudflareAppAddress::make(
        UploadLocation::forFolder(*Url::parse("https://d111111abcdef8.cloudfront.net/pebble/"))));
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Your address", "Sign in to Cloudflare"}));
    EXPECT_EQ(sentences(guide->cardViews()[1]),
              (std::vector<std::string>{"d111111abcdef8.cloudfront.net is Amazon's address, not a domain you own, so "
                                        "Cloudflare can't serve it. Every copy of Pebble checks it, so keep uploading "
                                        "there by hand."}));
    // The refusal takes the place of the sign-in button: for an address Cloudflare can't serve,
    // there is nothing to begin.
    EXPECT_EQ(guide->cardViews()[1]->findChildren<QPushButton*>(actionObjectName(Action::begin)).size(), 0);
    picture("amazon-refused");
}

TEST_F(CloudflareHostingGuideTest, ContinueTakesThePickedAccountOrTheFirst) {
    const std::vector<CloudflareAccount> accounts{{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Personal"},
                                                  {accountID, "Work"}};
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick);
        open();
        session->phase = Phase::chooseAccount(accounts);
        h.queue.runUntilIdle();
        auto* picker = find<QComboBox>(QStringLiteral("accountPicker"));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->count(), 2);
        EXPECT_EQ(picker->currentIndex(), 0) << "the first account while none is picked";
        if (pick) {
            picker->setCurrentIndex(1);
            // QComboBox emits activated only when a person picks an entry, not when code sets the
            // index. The test sends it itself so that the guide takes this as a pick; the unpicked
            // round leaves the guide to fall back on the first account.
            emit picker->activated(1);
            h.queue.runUntilIdle();
            EXPECT_EQ(guide->state().selectedAccount, accounts[1]);
        }
        // No address typed: signIn does nothing, but the account is kept for it.
        click(actionButton(Action::chooseAccount));
        EXPECT_EQ(session->account, accounts[pick ? 1 : 0].id);
        delete guide.data();
    }
}

TEST_F(CloudflareHostingGuideTest, UseAKeyOnlyChangesWhichPathShows) {
    // Without a zone the session stops at noZone while still holding its grant, which gives the
    // switch a state it could disturb.
    editWorld([](auto& w) { w.zones.clear(); });
    open();
    session->domain = "updates.example.org";
    session->begin();
    ASSERT_TRUE(settleAt(PhaseCase::noZone));
    auto* toggle = find<QCheckBox>(QStringLiteral("useKeySwitch"));
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->toolTip().contains("paste the key here"), true);

    click(toggle);
    EXPECT_TRUE(guide->state().usesKey);
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Choose your address", "Make a bucket", "Create an upload key",
                                                      "Connect Quillmark"}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("guideSubtitle"))->text(),
              "About ten minutes in the Cloudflare dashboard. You end with Pebble uploading each release by itself.");
    EXPECT_EQ(session->phase.get(), Phase::noZone()) << "the session is left alone";
    EXPECT_TRUE(session->hasGrant());
    picture("by-hand");

    click(find<QPushButton>(QStringLiteral("guideCardLink")));
    // The harness's workspace records the link instead of opening a browser.
    EXPECT_EQ(h.workspace.links, (std::vector<std::string>{"https://dash.cloudflare.com/?to=/:account/add-site"}));

    // Switching back shows the noZone card at once, without a new sign-in, because the session
    // stayed in that phase all along.
    click(toggle);
    EXPECT_EQ(cardTitles().back(), "Add your domain to Cloudflare");
}

TEST_F(CloudflareHostingGuideTest, WithoutASignInTheGuideStartsByHand) {
    open(std::nullopt, {}, false);
    // The switch exists but is hidden, so it is found as usual and its visibility is what counts.
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("useKeySwitch"))->isVisible());
    EXPECT_TRUE(guide->state().usesKey);
    EXPECT_EQ(cardTitles().back(), "Connect Quillmark");
}

TEST_F(CloudflareHostingGuideTest, CloseAndEscapeEndTheSessionThenTellTheOpener) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        open();
        session->domain = "updates.example.org";
        session->begin();
        ASSERT_TRUE(settleAt(PhaseCase::checking));
        // Makes sure the check is really under way, asleep on the virtual clock, so that closing
        // interrupts running work rather than work that hasn't started.
        ASSERT_TRUE(h.clock->waitForSleepers(1));
        // The count carries over from the first round, so each round compares with its own
        // starting value.
        const int before = closed;
        if (escape)
            QTest::keyClick(guide, Qt::Key_Escape);
        else
            click(find<QPushButton>(QStringLiteral("closeButton")));
        EXPECT_EQ(closed, before + 1);
        EXPECT_FALSE(session->hasGrant()) << "the sign-in is given back";
        EXPECT_FALSE(guide->isVisible());
        settle([] { return backgroundWorkInFlight() == 0; });
        // The work was stopped during the check, and whatever it still had to report must not move
        // the phase of a closed guide.
        EXPECT_EQ(session->phase.get(), Phase::checking()) << "the stopped work changes nothing";
        delete guide.data();
    }
    EXPECT_TRUE(used.empty());
}

TEST_F(CloudflareHostingGuideTest, AnOpenerClosingTheGuideItselfIsNotCalledBack) {
    // As the connect sheet does: its onUse closes the guide and lets it go.
    QDialog opener;
    opener.show();
    std::vector<R2HostingResult> taken;
    int closes = 0;
    // Declared before the request because its callback refers to this pointer, which is filled in
    // only when the guide is made.
    QPointer<CloudflareHostingGuide> made;
    HostingGuideRequest request{"Pebble",
                                {"Pebble"},
                                std::nullopt,
                                [&](R2HostingResult r) {
                                    taken.push_back(std::move(r));
                                    // This runs inside the guide's own useResult, so the guide
                                    // must stand being closed in the middle of it. deleteLater
                                    // keeps the object alive until that call has returned; a plain
                                    // delete would free it while its method is still running.
                                    made->close();
                                    made->deleteLater();
                                },
                                [&] { ++closes; }};
    made = makeHostingGuide(h.context(), &opener, request);
    made->setWindowModality(Qt::WindowModal);
    made->open();
    made->useResult(result(CloudflareHostingResult::Outcome::made()));
    // No event loop runs here that would carry out the deleteLater, so the pending deletion is
    // sent by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(made) << "let go by its opener";
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(closes, 0);

    // Closed by its opener before any result: the session ends, nobody is called back.
    made = makeHostingGuide(h.context(), &opener, request);
    made->open();
    // A copy of the shared pointer, so the session's grant can be checked whatever becomes of the
    // guide.
    const auto session = made->session();
    session->domain = "updates.example.org";
    session->begin();
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == PhaseCase::checking; }));
    // A close() from the opener's code ends the session just as Escape or the Close button does,
    // but without onClose: the opener already knows.
    made->close();
    settle([] { return backgroundWorkInFlight() == 0; });
    EXPECT_FALSE(session->hasGrant());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(taken.size(), 1u);
}

/// The by-hand key against a real S3-compatible server: s3rver knows the typed access key ID and has the bucket.
class HostingGuideKeyTest : public CloudflareHostingGuideTest {
protected:
    // The server stops only after TearDown has removed the guide and waited for its work, so no
    // check loses its server halfway.
    fakes::S3rverPeer s3rver{{"updates-example-org"}, {keyID}};

    /// The live client the environment makes for the typed key, pointed at s3rver.
    CloudflareHostingGuide::MakeR2Host s3rverHost() {
        // The environment is copied, so dropping the simulated root affects this client alone and
        // the harness keeps its simulated account. Without that root makeR2Host gives a
        // LiveR2Client, which the cast relies on. The client comes back const, so it is copied
        // once more to set the endpoint.
        return [this](const R2UploadSettings& settings, const std::string& secret) -> std::shared_ptr<const R2Host> {
            AppEnvironment live = h.env();
            live.simulatedCloudflareRoot.reset();
            auto client = std::make_shared<LiveR2Client>(
                *std::dynamic_pointer_cast<const LiveR2Client>(makeR2Host(live, settings, secret)));
            client->endpointOverride = s3rver.endpoint();
            return client;
        };
    }
    // Puts a small file into the bucket with a client separate from the guide's. The upload takes
    // a file along with its digest and length, so the content goes to disk first, and the
    // temporary folder lasts until the upload is over.
    void putObject(const std::string& key) {
        TemporaryFolder folder{"qm-guide-object-"};
        const auto file = folder.path() / "object";
        files::writeAtomically(file, "<rss/>");
        const FileDigest digest = fileDigest(file);
        auto client = fakes::loopbackClient(s3rver.endpoint(), std::make_shared<CurlHTTPTransport>());
        client.putObject(R2Upload{key, file, "application/xml", "no-cache", digest.sha256, digest.length},
                         "updates-example-org", {}, {});
    }
    // Waits for the check to end, whether it succeeded or was refused. Call it after the click
    // that starts the check; before that `connecting` is false and this returns at once.
    bool checked() {
        return settle([&] { return !guide->state().connecting; });
    }
};

TEST_F(HostingGuideKeyTest, ATypedKeyIsTestedAndOnlyTheTestedKeyIsHandedBack) {
    // This one object under pebble/ is the "1 file" in the sentence expected after the check.
    putObject("pebble/appcast.xml");
    open(std::nullopt, s3rverHost());
    click(find<QCheckBox>(QStringLiteral("useKeySwitch")));
    EXPECT_FALSE(actionButton(Action::checkConnection)->isEnabled());
    picture("by-hand-empty");

    // The inputs carry blanks and capitals as pasted text may. The address and the account ID come
    // back trimmed and in lower case, and the secret without the blanks around it.
    type(QStringLiteral("addressField"), QStringLiteral(" Updates.Example.org "));
    type(QStringLiteral("accountIDField"), kit::qs(" 0123456789ABCDEF0123456789ABCDEF "));
    type(QStringLiteral("keyIDField"), kit::qs(keyID));
    type(QStringLiteral("secretField"), QStringLiteral("  pasted-secret-0001 "));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("secretField"))->echoMode(), QLineEdit::Password);
    // The bucket field is left empty, so the name it suggests is the one used: updates.example.org
    // with its dots turned into hyphens, which is also the bucket s3rver has.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("bucketField"))->placeholderText(), "updates-example-org");
    click(actionButton(Action::checkConnection));
    EXPECT_TRUE(guide->state().connecting);
    picture("by-hand-testing");
    ASSERT_TRUE(checked());
    const auto texts = sentences(guide->cardViews()[3]);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Connected. 1 file in pebble/, served at https://updates.example.org/pebble/."),
              texts.end());
    picture("by-hand-connected");

    // The mend: a changed secret isn't what was tested, so nothing can be handed back until it is tested again.
    type(QStringLiteral("secretField"), QStringLiteral("another-secret"));
    EXPECT_FALSE(guide->state().connected);
    EXPECT_EQ(guide->findChild<QPushButton*>(actionObjectName(Action::useTypedKey)), nullptr);
    // With the button gone, the method is called directly: it must refuse an untested key by
    // itself and not depend on the button being hidden.
    guide->useTypedKey();
    EXPECT_TRUE(used.empty());

    // Trimmed, this is the very secret that passed before. An edit still drops the result for
    // good, so the same key has to be tested again.
    type(QStringLiteral("secretField"), QStringLiteral(" pasted-secret-0001  "));
    EXPECT_FALSE(guide->state().connected) << "forgotten, not brought back";
    click(actionButton(Action::checkConnection));
    ASSERT_TRUE(checked());
    click(actionButton(Action::useTypedKey));
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].folder, "https://updates.example.org/pebble/");
    EXPECT_EQ(used[0].upload, (R2UploadSettings{accountID, "updates-example-org", keyID, true}));
    EXPECT_EQ(used[0].secret, "pasted-secret-0001") << "trimmed of the blanks around it";
    // A claim goes with a key the guide made through the sign-in. This one was typed by the
    // person, so there is nothing for the opener to keep or discard.
    EXPECT_EQ(used[0].claim, nullptr);
}

TEST_F(HostingGuideKeyTest, TheServersRefusalsAreShownAsTheySay) {
    open(std::nullopt, s3rverHost());
    click(find<QCheckBox>(QStringLiteral("useKeySwitch")));
    type(QStringLiteral("addressField"), QStringLiteral("updates.example.org"));
    type(QStringLiteral("accountIDField"), kit::qs(accountID));
    type(QStringLiteral("secretField"), QStringLiteral("secret"));
    struct Case {
        std::string key, bucket, starts, ends;
    };
    const std::vector<Case> cases{
        {keyID, "no-such-bucket", "There's no bucket named no-such-bucket in this account.", ""},
        // s3rver's own message ends with a full stop: the sentence gets no second one.
        {"00000000000000000000000000000000", "", "Cloudflare refused: The AWS Access Key Id you provided",
         "in our records. Check that the key has Object Read & Write on this bucket."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        type(QStringLiteral("keyIDField"), kit::qs(c.key));
        type(QStringLiteral("bucketField"), kit::qs(c.bucket));
        click(actionButton(Action::checkConnection));
        ASSERT_TRUE(checked());
        ASSERT_TRUE(guide->state().failure);
        // The start and the end are compared separately, leaving the middle of the server's own
        // message free. In the second case the end covers the join, where "records." must be
        // followed directly by the guide's advice.
        EXPECT_TRUE(guide->state().failure->starts_with(c.starts)) << *guide->state().failure;
        EXPECT_TRUE(guide->state().failure->ends_with(c.ends)) << *guide->state().failure;
        EXPECT_FALSE(guide->state().connected);
        EXPECT_TRUE(actionButton(Action::checkConnection)->isEnabled()) << "try again";
    }
    picture("by-hand-refused");
}

TEST_F(CloudflareHostingGuideTest, TheOpenerShowsTheGuideOnTheSheetThatAsks) {
    QDialog appSettings;
    appSettings.show();
    std::vector<R2HostingResult> handed;
    const auto opened = openHostingGuide(h.context(),
                                         HostingGuideRequest{"Pebble",
                                                             {"Pebble", "com.example.Pebble"},
                                                             std::nullopt,
                                                             [&](R2HostingResult r) { handed.push_back(r); },
                                                             {}},
                                         &appSettings);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->appName(), "Pebble");
    EXPECT_EQ(opened->folderName(), "pebble");
    auto* shown = appSettings.findChild<CloudflareHostingGuide*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    // The session returned to the opener must be the one the guide shows; a second one would never
    // see what is done in the guide.
    EXPECT_EQ(shown->session(), opened);

    struct Case {
        std::string appName;
        std::vector<std::string> folderNames;
        std::string shownName, folder;
    };
    // An app without a name gets a general one and the folder your-app. ペブル yields no folder name,
    // so the next entry, the bundle identifier, is taken in lower case. With no entries the app's
    // name serves, and Pebble Pro becomes pebble-pro.
    for (const auto& c : std::vector<Case>{{"", {}, "your app", "your-app"},
                                           {"ペブル", {"ペブル", "com.example.Pebble"}, "ペブル", "com.example.pebble"},
                                           {"Pebble Pro", {}, "Pebble Pro", "pebble-pro"}}) {
        const auto made =
            makeHostingGuideSession(h.context(), HostingGuideRequest{c.appName, c.folderNames, {}, {}, {}});
        EXPECT_EQ(made->appName(), c.shownName);
        EXPECT_EQ(made->folderName(), c.folder);
    }
    // `handed` is declared after the dialog and so is destroyed before it. Deleting the guide here
    // ends it while the list its callback writes to still exists.
    delete shown;
}

} // namespace
} // namespace qm::testing
