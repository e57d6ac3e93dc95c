// Reading a project and deciding where the connect flow goes, over the sample projects.
#include "ConnectFixtures.hpp"

#include "Platform/Observation/ObservationLoop.hpp"

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ConnectSession::Phase::Kind;

TEST(ConnectSessionRead, EachSampleEndsInItsPhase) {
    struct Case {
        const char* sample;
        Kind kind;
        std::string message; ///< failed or unsupported: the text; needsSetup: the folder the field starts with
        bool plansChanges = false;
        std::optional<Problem::Kind> attention;
    };
    const std::vector<Case> cases = {
        // Ready, and ready but for the sandbox: connected at once. Their feeds' host answers nothing here, so the
        // feed problem replaces the missing-key one.
        {"Pebble", Kind::done, "", false, Problem::Kind::feedImport},
        {"Inkwell", Kind::done, "", false, Problem::Kind::feedImport},
        {"Tally", Kind::needsSetup, "", true, std::nullopt},
        // An embedded framework older than 2.4 is left to the user: nothing to write.
        {"Studio", Kind::needsSetup, "https://updates.example.com/studio/", false, std::nullopt},
        {"Beacon", Kind::needsSetup, "", true, std::nullopt},
        {"Pocket", Kind::failed, "This project doesn't build a macOS app.", false, std::nullopt},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        SessionFixture f(h, sampleContainer(h, c.sample));
        EXPECT_EQ(f.session->displayName(), c.sample);
        f.read();
        const auto phase = f.phase();
        EXPECT_EQ(phase.kind, c.kind) << c.sample << ": " << phase.message;
        if (c.kind == Kind::failed) {
            EXPECT_EQ(phase.message, c.message) << c.sample;
        }
        if (c.kind == Kind::needsSetup) {
            EXPECT_EQ(f.session->uploadFolderText(), c.message) << c.sample;
            ASSERT_TRUE(f.session->plan.get()) << c.sample;
            EXPECT_EQ(f.session->plan.get()->changeCount() > 0, c.plansChanges) << c.sample;
            EXPECT_EQ(f.session->locationProblem.get(), std::nullopt) << c.sample;
            EXPECT_EQ(f.session->applyError.get(), std::nullopt) << c.sample;
            EXPECT_FALSE(f.stored()) << c.sample;
        }
        if (c.kind == Kind::done) {
            EXPECT_EQ(phase.project, f.session->projectID);
            ASSERT_TRUE(f.stored()) << c.sample;
            EXPECT_TRUE(h->project(f.session->projectID)) << c.sample;
            EXPECT_EQ(h->selectedProjectID.get(), f.session->projectID) << c.sample;
        }
        const auto attention = h->attention.get();
        const auto problem = attention.find(f.session->projectID);
        EXPECT_EQ(problem == attention.end() ? std::nullopt : std::optional(problem->second.kind), c.attention)
            << c.sample;
    }
}

TEST(ConnectSessionRead, AProjectThatIsntThereFails) {
    ModelHarness h;
    SessionFixture f(h, h.root() / "Gone" / "Gone.xcodeproj");
    f.read();
    EXPECT_EQ(f.phase().kind, Kind::failed);
    EXPECT_FALSE(f.phase().message.empty());
    EXPECT_EQ(f.session->inspection.get(), std::nullopt);
}

TEST(ConnectSessionRead, AProjectWithSeveralAppsAsksWhichOne) {
    ModelHarness h;
    SessionFixture f(h, twinsContainer(h));
    f.read();
    EXPECT_EQ(f.phase(), ConnectSession::Phase::chooseScheme({"Twins", "Twins2"}));
    EXPECT_EQ(f.session->displayName(), "Twins"); // no app chosen yet: the container's name

    f.read("Twins2");
    EXPECT_EQ(f.phase().kind, Kind::needsSetup);
    EXPECT_EQ(f.session->displayName(), "Twins2");
    EXPECT_TRUE(f.session->plan.get());
}

TEST(ConnectSessionRead, AnAppConnectedUnderAnotherIdIsAlreadyConnected) {
    ModelHarness h;
    const auto container = twinsContainer(h);
    auto existing = h.makeProject("Twins", container);
    existing.bundleIdentifier = "com.example.Twins";
    h.run(h->saveProject(existing));

    // Another session for the same app lands on the connected one and offers the app not connected yet.
    SessionFixture f(h, container);
    f.read("Twins");
    EXPECT_EQ(f.phase(),
              ConnectSession::Phase::alreadyConnected(existing.id, {{"Twins2", "Twins2", "com.example.Twins2"}}));

    // Setting up the connected app again (its own id) doesn't find it connected to itself.
    SessionFixture again(h, container, existing.id);
    again.read("Twins");
    EXPECT_EQ(again.phase().kind, Kind::needsSetup);
}

TEST(ConnectSessionRead, AlreadyConnectedWinsOverUnsupported) {
    ModelHarness h;
    const auto container = sampleContainer(h, "Pebble");
    editFile(container.parent_path() / "Pebble" / "Info.plist", "<key>SUFeedURL</key>",
             "<key>SURequireSignedFeed</key>\n\t<true/>\n\t<key>SUFeedURL</key>");
    {
        SessionFixture f(h, container);
        f.read();
        EXPECT_EQ(f.phase().kind, Kind::unsupported);
        EXPECT_FALSE(f.phase().message.empty());
    }
    auto existing = h.makeProject("Pebble", container);
    existing.bundleIdentifier = "com.example.Pebble";
    h.run(h->saveProject(existing));
    SessionFixture f(h, container);
    f.read();
    EXPECT_EQ(f.phase(), ConnectSession::Phase::alreadyConnected(existing.id, {}));
}

TEST(ConnectSessionRead, ShowingAConnectedAppListsItsOtherApps) {
    ModelHarness h;
    const auto container = twinsContainer(h);
    auto existing = h.makeProject("Twins", container);
    existing.bundleIdentifier = "com.example.Twins";
    h.run(h->saveProject(existing));

    SessionFixture f(h, container);
    h.run(f.session->showAlreadyConnected(existing));
    EXPECT_EQ(f.phase(),
              ConnectSession::Phase::alreadyConnected(existing.id, {{"Twins2", "Twins2", "com.example.Twins2"}}));

    // A project that can't be listed any more shows no other apps.
    fs::remove_all(container);
    h.run(f.session->showAlreadyConnected(existing));
    EXPECT_EQ(f.phase(), ConnectSession::Phase::alreadyConnected(existing.id, {}));
}

TEST(ConnectSessionRead, TheFieldStartsWithTheFolderOfTheDeclaredFeed) {
    ModelHarness h;
    const auto container = sampleContainer(h, "Tally");
    editFile(container.parent_path() / "Tally" / "Info.plist", "<key>NSMainNibFile</key>",
             "<key>SUFeedURL</key>\n\t<string>https://cdn.example.net/apps/one/appcast.xml</string>\n\t"
             "<key>NSMainNibFile</key>");
    SessionFixture f(h, container);
    f.read();
    EXPECT_EQ(f.phase().kind, Kind::needsSetup);
    EXPECT_EQ(f.session->uploadFolderText(), "https://cdn.example.net/apps/one/");
    EXPECT_EQ(f.session->plan.get()->location.folder.text(), "https://cdn.example.net/apps/one/");
}

// A complete setup whose feed address isn't a web address can't be imported: the flow must not stay on its
// reading page, but go to the setup with the reason, where Set Up writes a real address.
TEST(ConnectSessionRead, AFeedAddressThatIsntAnAddressEndsInSetupWithTheReason) {
    for (const std::string feed : {"updates.example.com/pebble/appcast.xml", "{{FEED_URL}}"}) {
        ModelHarness h;
        const auto container = sampleContainer(h, "Pebble");
        const auto plist = container.parent_path() / "Pebble" / "Info.plist";
        editFile(plist, "https://updates.example.com/pebble/appcast.xml", feed);
        editFile(plist, sampleKey, h.env().keyStore->createKey("com.example.Pebble"));
        SessionFixture f(h, container);
        f.read();
        EXPECT_EQ(f.phase().kind, Kind::needsSetup) << feed;
        const auto reason = f.session->applyError.get().value_or("");
        EXPECT_NE(reason.find("isn't a web address"), std::string::npos) << reason;
        EXPECT_NE(reason.find(feed), std::string::npos) << reason;
        EXPECT_EQ(f.session->uploadFolderText(), "");
        EXPECT_TRUE(f.session->plan.get());
        EXPECT_FALSE(f.stored());

        // The reason goes once the user sets up with a real folder.
        f.session->setUploadFolderText("https://updates.example.com/pebble/");
        EXPECT_TRUE(f.apply()) << f.session->applyError.get().value_or("");
        EXPECT_EQ(f.session->applyError.get(), std::nullopt);
        EXPECT_EQ(occurrences(plist, "<string>" + feed + "</string>"), 0u) << feed;
        EXPECT_EQ(occurrences(plist, "https://updates.example.com/pebble/appcast.xml"), 1u) << feed;
    }
}

TEST(ConnectSessionPlanning, TheTypedFolderDecidesTheProblemAndThePlan) {
    ModelHarness h;
    SessionFixture f(h, sampleContainer(h, "Tally"));
    f.read();
    ASSERT_EQ(f.phase().kind, Kind::needsSetup);
    const std::string placeholder = "https://updates.example.com/tally/";
    struct Case {
        std::string typed;
        std::optional<std::string> problem;
        std::string plannedFolder;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, placeholder},
        {"   ", "Enter the web address of the folder you upload to.", placeholder},
        {"example.com/apps", "That doesn't look like a web address.", placeholder},
        {"http://cdn.example.com/apps/", "Sparkle needs an https:// address.", placeholder},
        // Apple is simulated here, so a local plain-http address is allowed.
        {"http://127.0.0.1:8080/apps/", std::nullopt, "http://127.0.0.1:8080/apps/"},
        {"https://cdn.example.com/apps/?v=1", "Use a plain folder address, without ? or #.", placeholder},
        {"https://cdn.example.com/apps#top", "Use a plain folder address, without ? or #.", placeholder},
        {" https://cdn.example.com/apps ", std::nullopt, "https://cdn.example.com/apps/"},
        {"https://cdn.example.com/apps/tally.xml", std::nullopt, "https://cdn.example.com/apps/"},
    };
    for (const auto& c : cases) {
        f.typeFolder(c.typed);
        EXPECT_EQ(f.session->locationProblem.get(), c.problem) << "'" << c.typed << "'";
        ASSERT_TRUE(f.session->plan.get()) << c.typed;
        EXPECT_EQ(f.session->plan.get()->location.folder.text(), c.plannedFolder) << c.typed;
        EXPECT_EQ(f.session->uploadLocation().has_value(), !c.problem && !c.typed.empty()) << c.typed;
    }
}

TEST(ConnectSessionPlanning, TheSameTextPlansAgainWithoutNotifying) {
    ModelHarness h;
    const auto container = sampleContainer(h, "Tally");
    SessionFixture f(h, container);
    f.read();
    f.typeFolder("https://cdn.example.com/apps/");
    const auto before = f.session->plan.get();

    int runs = 0;
    ObservationLoop loop(h.queue, [&] {
        (void)f.session->uploadFolderText();
        ++runs;
    });
    // A change of the project shows only in a new plan, which the same text makes too.
    editFile(container.parent_path() / "Tally" / "Info.plist", "<string>41</string>", "<string>42</string>");
    f.typeFolder("https://cdn.example.com/apps/");
    EXPECT_EQ(runs, 1);
    EXPECT_NE(f.session->plan.get(), before);
}

const std::string oldFolder = "https://old.example.com/tally/";
const std::string newFolder = "https://new.example.com/tally/";

// The window answers while a plan is made: the sentence under the field follows each keystroke at once, no plan for
// an older text is shown meanwhile, and a burst of keystrokes makes one plan more, for the last text.
TEST(ConnectSessionPlanning, PlansOffTheMainThreadAndTheLastTextWins) {
    HeldPlanner held(oldFolder);
    ModelHarness h;
    SessionFixture f(h, sampleContainer(h, "Tally"));
    f.read();
    ASSERT_EQ(f.phase().kind, Kind::needsSetup);
    f.session->planner = held.planner(h.queue);
    const ReleasedAtEnd release{held};

    f.session->setUploadFolderText(oldFolder);
    EXPECT_FALSE(f.session->plan.get().has_value()) << "a plan made on the main thread";
    ASSERT_TRUE(h.runUntil([&] { return held.reached(); }));
    const std::vector<std::pair<std::string, std::optional<std::string>>> keystrokes = {
        {"http://new.example.com/tally/", "Sparkle needs an https:// address."},
        {"https://new.example.com/ta", std::nullopt},
        {newFolder, std::nullopt},
    };
    for (const auto& [typed, problem] : keystrokes) {
        f.session->setUploadFolderText(typed);
        h.queue.runUntilIdle();
        EXPECT_EQ(f.session->locationProblem.get(), problem) << typed;
        EXPECT_FALSE(f.session->plan.get().has_value()) << typed;
    }

    held.release();
    ASSERT_TRUE(runUntilSettled(h.queue));
    ASSERT_TRUE(f.session->plan.get());
    EXPECT_EQ(f.session->plan.get()->location.folder.text(), newFolder);
    EXPECT_EQ(held.folders(), (std::vector{oldFolder, newFolder}));
    EXPECT_FALSE(held.ranOnMainThread());
}

// Set Up pressed while the plan of an older folder is still being made writes the folder typed last, and that plan,
// arriving after, changes nothing.
TEST(ConnectSessionPlanning, SetUpNeverWritesTheFolderOfAnOlderPlan) {
    HeldPlanner held(oldFolder);
    ModelHarness h;
    const auto container = sampleContainer(h, "Tally");
    SessionFixture f(h, container);
    f.read();
    f.session->planner = held.planner(h.queue);
    const ReleasedAtEnd release{held};
    f.session->setUploadFolderText(oldFolder);
    ASSERT_TRUE(h.runUntil([&] { return held.reached(); }));
    f.session->setUploadFolderText(newFolder);

    ASSERT_TRUE(f.apply()) << f.session->applyError.get().value_or("");
    // The feed's address goes into the app target's build settings.
    const auto projectFile = container / "project.pbxproj";
    EXPECT_EQ(occurrences(projectFile, newFolder + "appcast.xml"), 2u) << "Debug and Release";
    EXPECT_EQ(occurrences(projectFile, oldFolder), 0u);
    held.release();
    ASSERT_TRUE(runUntilSettled(h.queue));
    EXPECT_EQ(f.stored()->uploadFolder, newFolder);
    EXPECT_EQ(occurrences(projectFile, oldFolder), 0u);
    if (const auto plan = f.session->plan.get()) {
        EXPECT_EQ(plan->location.folder.text(), newFolder);
    }
}

// A plan that ends after its sheet closed is dropped with the session: planning doesn't keep it alive.
TEST(ConnectSessionPlanning, APlanForAClosedSheetIsDropped) {
    HeldPlanner held(oldFolder);
    ModelHarness h;
    SessionFixture f(h, sampleContainer(h, "Tally"));
    f.read();
    f.session->planner = held.planner(h.queue);
    const ReleasedAtEnd release{held};
    f.session->setUploadFolderText(oldFolder);
    ASSERT_TRUE(h.runUntil([&] { return held.reached(); }));

    const std::weak_ptr<ConnectSession> closed = f.session;
    f.session.reset();
    EXPECT_TRUE(closed.expired());
    held.release();
    EXPECT_TRUE(runUntilSettled(h.queue));
}

} // namespace
} // namespace qm::testing
