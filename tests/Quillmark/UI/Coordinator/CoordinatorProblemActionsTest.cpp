// Every problem-card button, each row in a fresh world: what the coordinator showed (sheets, alerts, panels), what
// it handed the desktop (editor, file manager), and what the model did.
#include "CoordinatorFixture.hpp"

#include "Platform/Files/Files.hpp"
#include "SparkleSigning/EdSignature.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using A = Problem::Action;

/// What a row arranges: the card's project, problem and job.
struct Given {
    // Passed on by its ID only. The coordinator has to look the app up in the model, so a row that
    // changes this copy must also save it.
    Project project;
    std::optional<Problem> problem;
    // Set only where the card itself carries a job. A row that merely needs an unfinished release
    // in the model leaves this empty, so that the press isn't taken as a resume.
    std::optional<ReleaseJob> job;
};

/// What the coordinator showed and handed on, in order. Paths are written relative to the harness's folder
/// ("$/…").
struct Shown {
    // The four lists are compared together, so a row that expects one sheet also proves that no
    // alert, panel or desktop call came with it.
    std::vector<std::string> sheets;
    std::vector<std::string> alerts;
    std::vector<std::string> panels;
    // Grouped by kind: editor calls, then revealed items, then opened ones. The order of calls is
    // kept within a group, not between groups.
    std::vector<std::string> desktop;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this through the type's namespace and prints both sides of a failed comparison
// with it, for example: sheets [ "notaryKey" ] alerts [ ] panels [ ] desktop [ ].
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    const auto list = [&](const char* name, const std::vector<std::string>& items) {
        out << name << " [";
        for (const auto& item : items)
            out << " \"" << item << "\"";
        out << " ] ";
    };
    list("sheets", shown.sheets);
    list("alerts", shown.alerts);
    list("panels", shown.panels);
    list("desktop", shown.desktop);
    return out;
}

// One press and its outcome. The table fills the members by position, so a row that needs until
// but no check writes an empty {} in between.
struct Row {
    std::string name;
    A action;
    // Runs before the press, in a world made for this row alone, and returns what the press is
    // given.
    std::function<Given(CoordinatorWorld&)> arrange;
    Shown expected;
    /// The model's part, once its tasks have settled (none: nothing changes in the model).
    std::function<void(CoordinatorWorld&, const Given&)> check = {};
    /// What to wait for before looking (none: the queue runs until it is idle).
    std::function<bool(CoordinatorWorld&, const Given&)> until = {};
};

// The file, line and release ID stay unset; rows that test them set them afterwards. The title
// matters to the how-to rows, where it becomes part of the sheet's name.
Problem problemOf(Problem::Kind kind, std::string title = "A problem") {
    Problem problem;
    problem.kind = kind;
    problem.title = std::move(title);
    problem.message = "Something needs you.";
    return problem;
}

std::string relative(const CoordinatorWorld& w, const fs::path& path) {
    const std::string root = w.h.root().string();
    std::string text = path.string();
    // rfind with position 0 can match only at the start, so this is a prefix test. With the root
    // /tmp/h, /tmp/h/apps/Tally becomes $/apps/Tally, while /src/Tally/App.swift stays as it is.
    if (text.rfind(root, 0) == 0)
        text = "$" + text.substr(root.size());
    return text;
}

// Reads the records without changing them, so it can be called at a point where the queue is idle.
// Open panels are listed before save panels, whichever was shown first.
Shown shownBy(const CoordinatorWorld& w) {
    Shown shown;
    shown.sheets = w.sheetsMade;
    shown.alerts = w.h.dialogs.alertTitles();
    for (const auto& panel : w.h.dialogs.openPanels)
        shown.panels.push_back(panel.request.message);
    for (const auto& panel : w.h.dialogs.savePanels)
        shown.panels.push_back(panel.request.message);
    // The line is added only when one was handed over: 12 gives "App.swift:12", none gives the
    // bare path.
    for (const auto& open : w.h.workspace.editor)
        shown.desktop.push_back("edit " + relative(w, open.file) +
                                (open.line ? ":" + std::to_string(*open.line) : std::string()));
    for (const auto& item : w.h.workspace.revealed)
        shown.desktop.push_back("reveal " + relative(w, item));
    for (const auto& item : w.h.workspace.opened)
        shown.desktop.push_back("open " + relative(w, item));
    return shown;
}

// Connects Tally as the world's one app, with no job and no release. Rows build on it by staging
// releases or adding jobs to the returned project.
Given plain(CoordinatorWorld& w, std::optional<Problem> problem = std::nullopt) {
    return Given{w.connect("Tally"), std::move(problem), std::nullopt};
}

// The job has already been through its preflight once when this returns; resumed() and the last
// check of the test count from there.
Given withWaitingJob(CoordinatorWorld& w, std::optional<Problem> problem = std::nullopt) {
    Given given = plain(w, std::move(problem));
    given.job = w.jobWaitingForUser(given.project);
    return given;
}

/// The engine ran the job's preflight again: it was resumed.
bool resumed(CoordinatorWorld& w, const Given&) {
    // The first call belongs to arranging the waiting job, the second to the press. Exactly two
    // also means the job wasn't resumed twice.
    return w.stages->calls(fakes::StageOp::preflight) == 2;
}

bool discarded(CoordinatorWorld& w, const Given& given) {
    // Needs a row whose card has a job, as it reads the ID without checking.
    return w.jobIs(given.job->id, [](const ReleaseJob& job) { return job.stage == JobStage::discarded; });
}

bool attentionCleared(CoordinatorWorld& w, const Given& given) {
    // True from the start unless the row has called withAttention(), so a row that waits for this
    // must set the attention first.
    return !w.h->attention.get().contains(given.project.id);
}

void withAttention(CoordinatorWorld& w, const Given& given) {
    // Files the card's problem under its project, as a finding the model already holds. The row
    // must have a problem, which is read here without a check.
    w.h->attention.mutate([&](auto& all) { all[given.project.id] = *given.problem; });
}

// Builds the table in order of subject. The loops add one row per action where two buttons must do
// the same thing, with the button's title in the row's name to tell them apart.
std::vector<Row> rows() {
    std::vector<Row> rows;
    // Opening in Xcode
    rows.push_back({"openInXcode: the problem's file at its line",
                    A::openInXcode,
                    [](CoordinatorWorld& w) {
                        // The path lies outside the harness's folder, so it is expected in full
                        // and without the "$".
                        Problem problem = problemOf(Problem::Kind::buildFailed);
                        problem.filePath = "/src/Tally/App.swift";
                        problem.line = 12;
                        return plain(w, problem);
                    },
                    {{}, {}, {}, {"edit /src/Tally/App.swift:12"}}});
    rows.push_back({"openInXcode: the project at the line of a problem without a file",
                    A::openInXcode,
                    [](CoordinatorWorld& w) {
                        // With no file named, the project itself is opened, but the problem's line
                        // is still handed to the editor.
                        Problem problem = problemOf(Problem::Kind::setupMismatch);
                        problem.line = 7;
                        return plain(w, problem);
                    },
                    {{}, {}, {}, {"edit $/apps/Tally/Tally.xcodeproj:7"}}});
    rows.push_back({"openInXcode: the project without a problem",
                    A::openInXcode,
                    [](CoordinatorWorld& w) { return plain(w); },
                    {{}, {}, {}, {"edit $/apps/Tally/Tally.xcodeproj"}}});

    // Trying again and resuming
    for (const A action : {A::tryAgain, A::resume})
        rows.push_back({std::string(title(action)) + ": a job is resumed, whatever its problem",
                        action,
                        [](CoordinatorWorld& w) { return withWaitingJob(w, problemOf(Problem::Kind::feedImport)); },
                        {},
                        {},
                        resumed});
    rows.push_back({"tryAgain: a feed import re-reads the feed (refused while a release is unfinished)",
                    A::tryAgain,
                    [](CoordinatorWorld& w) {
                        // The working job is put in the model but not in the card. With a job in
                        // the card the press would resume it, as in the rows above; this way it
                        // reaches the feed import, which refuses.
                        Given given = plain(w, problemOf(Problem::Kind::feedImport));
                        w.workingJob(given.project);
                        return given;
                    },
                    {{}, {"Quillmark can't re-read the feed right now"}, {}, {}}});
    rows.push_back({"tryAgain: sandbox settings are checked again",
                    A::tryAgain,
                    [](CoordinatorWorld& w) {
                        // The problem is filed as attention before the press, so its disappearance
                        // shows that the settings were checked again and found in order.
                        Given given{w.sample("Pebble"), problemOf(Problem::Kind::sandboxSettings), std::nullopt};
                        withAttention(w, given);
                        return given;
                    },
                    {},
                    {},
                    attentionCleared});
    rows.push_back({"tryAgain: a missing key is looked for again",
                    A::tryAgain,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w, problemOf(Problem::Kind::keyMissing));
                        // The key exists under the app's bundle identifier, while the project is
                        // bound to the same key under another account. Looking again has to find
                        // it by the key and not by the stored account name.
                        const std::string key = w.h.env().keyStore->createKey(given.project.bundleIdentifier);
                        given.project.sparkle = SparkleBinding{"an-old-account", key, EdSignature::fingerprint(key)};
                        w.h.run(w.h->saveProject(given.project));
                        withAttention(w, given);
                        return given;
                    },
                    {},
                    [](CoordinatorWorld& w, const Given& given) {
                        // Loaded from the store, so the corrected account must have been saved and
                        // not just changed in memory.
                        EXPECT_EQ(w.h.store().loadProject(given.project.id)->sparkle->account,
                                  given.project.bundleIdentifier);
                    },
                    attentionCleared});
    rows.push_back(
        {"tryAgain: an unreadable history is read again",
         A::tryAgain,
         [](CoordinatorWorld& w) {
             Given given = plain(w, problemOf(Problem::Kind::historyUnreadable));
             // Staging writes a release to the history, and clearing the histories drops only what
             // is in memory. The release can come back only by being read from disk.
             w.stage(given.project, "1.0", "10");
             w.h->histories.set({});
             withAttention(w, given);
             return given;
         },
         {},
         [](CoordinatorWorld& w, const Given& given) { EXPECT_EQ(w.h->history(given.project.id).releases.size(), 1u); },
         attentionCleared});
    // No problem and no job: the press falls through to the general check, which is over for this
    // row once the Xcode part has been marked as checked.
    rows.push_back({"tryAgain: anything else checks this Mac again",
                    A::tryAgain,
                    [](CoordinatorWorld& w) { return plain(w); },
                    {},
                    {},
                    [](CoordinatorWorld& w, const Given&) { return w.h->status.get().xcodeChecked; }});

    // Files and how-tos
    rows.push_back({"showFile: the problem's file in the file manager",
                    A::showFile,
                    [](CoordinatorWorld& w) {
                        // Created inside the harness's folder, so the file is really there and its
                        // path is expected in the short form: $/Sources/App.swift.
                        const fs::path file = w.h.root() / "Sources" / "App.swift";
                        fs::create_directories(file.parent_path());
                        std::ofstream(file) << "print()";
                        Problem problem = problemOf(Problem::Kind::buildFailed);
                        problem.filePath = file.string();
                        return plain(w, problem);
                    },
                    {{}, {}, {}, {"reveal $/Sources/App.swift"}}});
    for (const A action : {A::showDetails, A::showMeHow}) {
        // The sheet is named after the problem's title, here "Do this", which shows that the
        // how-to was made from this very problem.
        rows.push_back({std::string(title(action)) + ": the how-to of the problem",
                        action,
                        [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::environment, "Do this")); },
                        {{"howTo:Do this"}, {}, {}, {}}});
        // The row expects an empty result: without a problem there is nothing to explain, and the
        // press must not open an empty sheet.
        rows.push_back({std::string(title(action)) + ": nothing without a problem",
                        action,
                        [](CoordinatorWorld& w) { return plain(w); },
                        {}});
    }
    // The problem's own title is "A problem", yet the sheet has another name: this button brings
    // its own how-to and doesn't use the card's text.
    rows.push_back({"openXcodeAccounts: the certificate how-to beside Xcode",
                    A::openXcodeAccounts,
                    [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::certificateMissing)); },
                    {{"howTo:Renew your certificate in Xcode"}, {}, {}, {}}});
    rows.push_back({"remindMeLater: the certificate warning sleeps for a week",
                    A::remindMeLater,
                    [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::certificateExpiring)); },
                    {},
                    [](CoordinatorWorld& w, const Given&) {
                        // A week is 7 × 24 × 3,600 = 604,800 seconds. Both sides are counted from
                        // the harness's clock, so the comparison can be exact.
                        EXPECT_EQ(w.h.preferences().certificateSnoozedUntil(),
                                  time::toTimestamp(w.h.clock->now()) + std::chrono::seconds(604'800));
                        // Exactly one change of the settings is announced, so the press must
                        // neither skip the announcement nor repeat it.
                        EXPECT_EQ(w.h->settingsRevision.get(), 1);
                    }});

    // Keys and setup
    for (const A action : {A::setUpNotary, A::changeNotaryKey}) {
        rows.push_back({std::string(title(action)) + ": the notary key sheet",
                        action,
                        [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::notaryKey)); },
                        {{"notaryKey"}, {}, {}, {}}});
    }
    rows.push_back({"changeNotaryKey: refused while a release works with the key",
                    A::changeNotaryKey,
                    [](CoordinatorWorld& w) {
                        // As in the feed import row, the job is only in the model. It makes the
                        // press end in an alert, and the empty sheet list shows that the key sheet
                        // stayed closed.
                        Given given = plain(w, problemOf(Problem::Kind::notaryKey));
                        w.workingJob(given.project);
                        return given;
                    },
                    {{}, {"The notarization key can't change right now"}, {}, {}}});
    // The sheet is expected under the name of the project file, "Tally.xcodeproj", and not under
    // the app's name as in the Finish Setup row.
    rows.push_back({"setUp: the connect sheet of the project",
                    A::setUp,
                    [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::needsSetup)); },
                    {{"connect:Tally.xcodeproj"}, {}, {}, {}}});
    rows.push_back(
        {"restoreKeyBackup: the panel for the backup",
         A::restoreKeyBackup,
         [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::keyMissing)); },
         {{}, {}, {"Choose Tally's update key backup, usually named \u201cTally Update Key Backup\u201d."}, {}}});
    // Opens without a problem or a job; the project alone is enough.
    rows.push_back({"finishSetup: the Finish Setup sheet",
                    A::finishSetup,
                    [](CoordinatorWorld& w) { return plain(w); },
                    {{"finishSetup:Tally"}, {}, {}, {}}});
    // The sheet comes only after work that runs in the background, so the row waits for a sheet to
    // be made before the results are compared.
    rows.push_back({"addUpdaterFile: the file is written, then Finish Setup",
                    A::addUpdaterFile,
                    [](CoordinatorWorld& w) {
                        return Given{w.sample("Pebble"), std::nullopt, std::nullopt};
                    },
                    {{"finishSetup:Pebble"}, {}, {}, {}},
                    {},
                    [](CoordinatorWorld& w, const Given&) { return !w.sheetsMade.empty(); }});
    rows.push_back({"fixSandboxSettings: the planned change for review",
                    A::fixSandboxSettings,
                    [](CoordinatorWorld& w) {
                        return Given{w.sample("Inkwell"), problemOf(Problem::Kind::sandboxSettings), std::nullopt};
                    },
                    {{"reviewChanges:Apply Changes"}, {}, {}, {}},
                    [](CoordinatorWorld& w, const Given& given) {
                        // The change is reviewed in the folder that holds the project, one level
                        // above the project file itself.
                        EXPECT_EQ(w.reviewedDirectory, given.project.containerURL().parent_path());
                        // front() needs a presented sheet. That holds here because the check runs
                        // after the wait below has seen a sheet made.
                        EXPECT_EQ(w.coordinator->presentedSheets().front()->windowTitle(), "Review Changes");
                    },
                    [](CoordinatorWorld& w, const Given&) { return !w.sheetsMade.empty(); }});

    // Checking uploads again
    rows.push_back({"checkAgain: a missing key is looked for, even on the upload screen",
                    A::checkAgain,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w, problemOf(Problem::Kind::keyMissing));
                        const std::string key = w.h.env().keyStore->createKey(given.project.bundleIdentifier);
                        given.project.sparkle = SparkleBinding{"old", key, EdSignature::fingerprint(key)};
                        w.h.run(w.h->saveProject(given.project));
                        // Puts a staged release on the upload screen, so that both readings of the
                        // button are possible. The missing key must win: its attention goes away
                        // and no upload check is recorded.
                        w.h->showUpload(given.project.id, w.stage(given.project, "1.0", "10").id);
                        withAttention(w, given);
                        return given;
                    },
                    {},
                    [](CoordinatorWorld& w, const Given&) { EXPECT_TRUE(w.h->uploadChecks.get().empty()); },
                    attentionCleared});
    // An entry for the release isn't enough, since a check still running has one too. The row
    // waits until the check has ended in a problem.
    rows.push_back({"checkAgain: the release on the upload screen is checked",
                    A::checkAgain,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w, problemOf(Problem::Kind::hostMissingFile));
                        w.h->showUpload(given.project.id, w.stage(given.project, "1.0", "10").id);
                        return given;
                    },
                    {},
                    {},
                    [](CoordinatorWorld& w, const Given& given) {
                        const auto release = w.h->history(given.project.id).releases.front();
                        const auto checks = w.h->uploadChecks.get();
                        return checks.contains(release.id) &&
                               checks.at(release.id).kind == UploadCheckState::Kind::problem;
                    }});
    rows.push_back({"checkAgain: nothing for a release no longer in the history",
                    A::checkAgain,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w, problemOf(Problem::Kind::hostMissingFile));
                        // A random ID stands for a release that has left the history. The press
                        // must cope with the screen still naming it and start no check.
                        w.h->showUpload(given.project.id, Uuid::random());
                        return given;
                    },
                    {},
                    [](CoordinatorWorld& w, const Given&) { EXPECT_TRUE(w.h->uploadChecks.get().empty()); }});
    rows.push_back({"checkAgain: the staged feed on the feed upload screen is checked",
                    A::checkAgain,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w, problemOf(Problem::Kind::hostStale));
                        // Sets the screen directly, with paths to a feed that this row doesn't
                        // write. What matters is that a check is started and comes to an end.
                        w.h->screens.mutate([&](auto& all) {
                            all[given.project.id] = ProjectScreen::feedUpload(StagedFeed{
                                (w.h.root() / "feed").string(), (w.h.root() / "feed" / "appcast.xml").string(),
                                std::nullopt, std::nullopt, std::nullopt});
                        });
                        return given;
                    },
                    {},
                    {},
                    [](CoordinatorWorld& w, const Given& given) {
                        // A feed belongs to no single release, so its check is filed under the
                        // project's ID. Any outcome will do, as long as it is no longer checking.
                        const auto checks = w.h->uploadChecks.get();
                        return checks.contains(given.project.id) &&
                               checks.at(given.project.id).kind != UploadCheckState::Kind::checking;
                    }});
    // The home screen names neither a release nor a staged feed, so there is nothing to check,
    // even with a hosting problem on the card.
    rows.push_back({"checkAgain: nothing on the home screen",
                    A::checkAgain,
                    [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::hostStale)); },
                    {},
                    [](CoordinatorWorld& w, const Given&) { EXPECT_TRUE(w.h->uploadChecks.get().empty()); }});

    // Jobs
    for (const A action : {A::cancelRelease, A::discard}) {
        // The discard runs as a task, so the row waits for the job to reach its discarded stage.
        // Neither button may ask first: an alert would break the empty expectation.
        rows.push_back({std::string(title(action)) + ": the job is discarded",
                        action,
                        [](CoordinatorWorld& w) { return withWaitingJob(w); },
                        {},
                        {},
                        discarded});
        // Both buttons work on the card's job alone. Without one they must do nothing, not look
        // for another job to end.
        rows.push_back({std::string(title(action)) + ": nothing without a job",
                        action,
                        [](CoordinatorWorld& w) { return plain(w); },
                        {}});
    }
    // The new start reads the project in the background before it shows anything: wait for what it shows (this
    // Mac has no notary key, so its sheet), not only for the discard.
    rows.push_back({"startOver: the job is discarded and the release starts again",
                    A::startOver,
                    [](CoordinatorWorld& w) { return withWaitingJob(w); },
                    {{"notaryKey"}, {}, {}, {}},
                    {},
                    [](CoordinatorWorld& w, const Given& given) {
                        // Both parts are needed: the discard alone could be seen before the new
                        // start has shown its sheet, and the sheet alone wouldn't prove that the
                        // old job is gone.
                        return discarded(w, given) && !w.sheetsMade.empty();
                    }});
    rows.push_back(
        {"startOver: nothing without a job", A::startOver, [](CoordinatorWorld& w) { return plain(w); }, {}});
    // Two effects of one press: the dismissal is read back from the store, so it must have been
    // saved, and the second preflight shows that the job went on.
    rows.push_back({"continueRelease: the updater check is dismissed and the job resumed",
                    A::continueRelease,
                    [](CoordinatorWorld& w) { return withWaitingJob(w); },
                    {},
                    [](CoordinatorWorld& w, const Given& given) {
                        EXPECT_TRUE(w.h.store().loadProject(given.project.id)->updaterCheckDismissed);
                    },
                    resumed});
    rows.push_back({"continueRelease: nothing without a job",
                    A::continueRelease,
                    [](CoordinatorWorld& w) { return plain(w); },
                    {}});

    // Feeds, uploads and staged releases
    rows.push_back({"importFeedFile: the panel for the feed file",
                    A::importFeedFile,
                    [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::feedImport)); },
                    {{}, {}, {"Choose Tally's appcast.xml, as it is on your host."}, {}}});
    // Shows nothing to record, so the expected lists are empty and the screen in the model is what
    // proves the press worked.
    rows.push_back({"uploadFiles: the upload screen of the staged release",
                    A::uploadFiles,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w);
                        w.stage(given.project, "1.0", "10");
                        return given;
                    },
                    {},
                    [](CoordinatorWorld& w, const Given& given) {
                        // Just one release was staged, so front() is the one whose upload screen
                        // should be open.
                        const auto release = w.h->history(given.project.id).releases.front();
                        EXPECT_EQ(w.h->screen(given.project.id), ProjectScreen::upload(release.id));
                    }});
    rows.push_back({"uploadFiles: nothing without a staged release",
                    A::uploadFiles,
                    [](CoordinatorWorld& w) { return plain(w); },
                    {},
                    [](CoordinatorWorld& w, const Given& given) {
                        EXPECT_EQ(w.h->screen(given.project.id), ProjectScreen::home());
                    }});
    // Two releases are staged, and the card names neither. The alert's title tells which was
    // taken: 1.0 (10), staged last.
    rows.push_back({"cancelStagedRelease: the newest staged release",
                    A::cancelStagedRelease,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w);
                        w.stage(given.project, "0.9", "9");
                        w.stage(given.project, "1.0", "10");
                        return given;
                    },
                    {{}, {"Cancel Tally 1.0 (10)?"}, {}, {}},
                    {},
                    [](CoordinatorWorld& w, const Given&) { return !w.h.dialogs.alerts.empty(); }});
    // The release ID in the problem overrides the choice of the newest: 0.9 (9) is asked about
    // although 1.0 (10) was staged after it. Without this a card about one release could cancel
    // another.
    rows.push_back({"cancelStagedRelease: the release a card names, not the newest",
                    A::cancelStagedRelease,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w);
                        const Release named = w.stage(given.project, "0.9", "9");
                        w.stage(given.project, "1.0", "10");
                        // The problem is made after staging, because the release has no ID before
                        // that.
                        Problem problem = problemOf(Problem::Kind::uploadFailed);
                        problem.releaseID = named.id;
                        given.problem = problem;
                        return given;
                    },
                    {{}, {"Cancel Tally 0.9 (9)?"}, {}, {}},
                    {},
                    [](CoordinatorWorld& w, const Given&) { return !w.h.dialogs.alerts.empty(); }});
    rows.push_back({"cancelStagedRelease: nothing once the named release is gone",
                    A::cancelStagedRelease,
                    [](CoordinatorWorld& w) {
                        Given given = plain(w);
                        w.stage(given.project, "1.0", "10");
                        Problem problem = problemOf(Problem::Kind::uploadFailed);
                        // An ID that matches no release. The press must not fall back to 1.0 (10),
                        // which is staged and would be the newest.
                        problem.releaseID = Uuid::random();
                        given.problem = problem;
                        return given;
                    },
                    {}});
    rows.push_back({"cancelStagedRelease: nothing without a staged release",
                    A::cancelStagedRelease,
                    [](CoordinatorWorld& w) { return plain(w); },
                    {}});
    rows.push_back({"locateProject: the panel for the moved project",
                    A::locateProject,
                    [](CoordinatorWorld& w) { return plain(w, problemOf(Problem::Kind::projectMissing)); },
                    {{}, {}, {"Choose Tally's Xcode project or workspace."}, {}}});
    return rows;
}

// Runs each row of the table in turn: arrange, press, wait, compare what was shown, then check the
// model. Afterwards it counts the buttons and presses each one on a card whose app doesn't exist.
TEST(CoordinatorProblemActionsTest, EveryButtonDoesWhatItSays) {
    std::set<A> covered;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        covered.insert(row.action);
        CoordinatorWorld w;
        const Given given = row.arrange(w);
        // Lets work left over from arranging finish, so that what follows comes from the press.
        w.h.queue.runUntilIdle();
        w.coordinator->perform(row.action, given.problem, given.project.id, given.job);
        if (row.until) {
            // This is an expectation and not an assertion, so a row that times out still goes on
            // to the comparison, which prints what was shown up to then.
            EXPECT_TRUE(w.h.runUntil([&] { return row.until(w, given); })) << "never settled";
        }
        w.h.queue.runUntilIdle();
        EXPECT_EQ(shownBy(w), row.expected);
        // Errors are kept apart from the recorded alerts, so they need a check of their own. It
        // applies to the refusals too: they are plain alerts, not errors.
        EXPECT_EQ(w.errors(), std::vector<std::string>{});
        if (row.check)
            row.check(w, given);
    }
    // A set, so several rows for one action count once. A new action needs a row, and both this
    // number and the loop's limit below must grow with it.
    EXPECT_EQ(covered.size(), 24u) << "a button without a row";

    // A card of an app that is gone does nothing, whatever the button.
    CoordinatorWorld w;
    // The problem and the job are real and the job could be resumed; only the project ID is
    // unknown. If a press did something here, it would have acted without looking the app up
    // first.
    const Given given = withWaitingJob(w, problemOf(Problem::Kind::buildFailed));
    // Goes through the actions by value, which relies on the enumerators running from 0 to 23
    // without gaps.
    for (int action = 0; action < 24; ++action)
        w.coordinator->perform(static_cast<A>(action), given.problem, Uuid::random(), given.job);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(shownBy(w), Shown{});
    // The one call is from arranging the job. A second would mean that Try Again, Resume or
    // Continue had restarted it.
    EXPECT_EQ(w.stages->calls(fakes::StageOp::preflight), 1);
}

} // namespace
} // namespace qm::testing
