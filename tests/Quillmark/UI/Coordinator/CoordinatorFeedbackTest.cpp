// Exporting diagnostics and sending feedback: the questions, where the zip goes, and how the mail starts.
#include "CoordinatorFixture.hpp"

#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

// Formats the day from the harness clock, the same one the coordinator was built with, so the
// expected zip names don't depend on the machine's own date.
std::string today(CoordinatorWorld& w) {
    return coordination::utcDay(time::toTimestamp(w.h.clock->now()));
}

// Four exports run in one world, and its recorders keep everything from the earlier ones. The
// first is cancelled at the question, so the save panels of the other three have the indexes 0, 1
// and 2.
TEST(CoordinatorFeedbackTest, DiagnosticsAreSavedWhereChosenAndShown) {
    CoordinatorWorld w;
    w.connect("Tally");
    w.coordinator->exportDiagnostics();
    ASSERT_EQ(w.h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(w.h.dialogs.alerts[0].request.messageText, "Export diagnostics to send with a report?");
    // The question belongs to no window, although the fixture shows a main window.
    EXPECT_FALSE(w.h.dialogs.alerts[0].hadWindow);
    w.h.dialogs.pressButton(1);
    EXPECT_TRUE(w.h.dialogs.savePanels.empty()) << "Cancel opens no panel";

    w.coordinator->exportDiagnostics();
    w.h.dialogs.pressButton(0);
    ASSERT_EQ(w.h.dialogs.savePanels.size(), 1u);
    // Comparing the whole request pins every field at once, including the dated file name.
    EXPECT_EQ(w.h.dialogs.savePanels[0].request,
              (SavePanelRequest{"Choose where to save the diagnostics.", "Quillmark Diagnostics " + today(w) + ".zip",
                                "zip", std::nullopt, "diagnostics"}));
    // Closing the panel without a choice must also raise no error: the count of exactly one after
    // the next export would include it.
    w.h.dialogs.answerSavePanel(0, std::nullopt);
    EXPECT_TRUE(w.h.workspace.revealed.empty());

    // A place that can't be written: the error, nothing shown.
    w.coordinator->exportDiagnostics();
    w.h.dialogs.pressButton(0);
    // The parent folder doesn't exist, so writing the zip fails.
    w.h.dialogs.answerSavePanel(1, w.h.root() / "no such folder" / "d.zip");
    // These errors come from a different recorder than the questions in dialogs.alerts, so the
    // questions don't add to the count.
    EXPECT_EQ(w.errors().size(), 1u);
    EXPECT_TRUE(w.h.workspace.revealed.empty());

    const fs::path zip = w.h.root() / "Diagnostics.zip";
    w.coordinator->exportDiagnostics();
    w.h.dialogs.pressButton(0);
    w.h.dialogs.answerSavePanel(2, zip);
    // Nothing runs the queue between the answer and this check, so the zip has to be written by
    // the time the panel's answer returns.
    EXPECT_TRUE(fs::is_regular_file(zip));
    // Where it went, with its path to copy; shown in the file manager when asked.
    ASSERT_EQ(w.h.dialogs.alerts.back().request.messageText, "Diagnostics exported");
    EXPECT_EQ(w.h.dialogs.alerts.back().request.informativeText,
              "Diagnostics.zip is in " + w.h.root().string() + ". Attach it to your report.");
    ASSERT_TRUE(w.h.dialogs.alerts.back().request.textField);
    EXPECT_EQ(w.h.dialogs.alerts.back().request.textField->text, zip.string());
    EXPECT_TRUE(w.h.workspace.revealed.empty());
    w.h.dialogs.pressButton(0);
    EXPECT_EQ(w.h.workspace.revealed, std::vector<fs::path>{zip});
}

TEST(CoordinatorFeedbackTest, TheMailStartsWithTheZipOrFallsBack) {
    struct Case {
        std::string name;
        // How the question's check box is answered: whether diagnostics go along.
        bool attach;
        bool composer;
        // Whether the workspace can open links; links_ below is the number of links the row
        // expects to be opened.
        bool links;
        bool zipRevealed;
        std::size_t mails;
        std::size_t links_;
        std::optional<std::string> noMailText; ///< the no-mail alert's text, when it shows
    };
    const std::string shown = "Email help@example.com from any device, and attach the diagnostics Quillmark is "
                              "showing in Finder.";
    const std::vector<Case> cases{
        {"the mail app takes the zip", true, true, true, false, 1, 0, std::nullopt},
        {"the mail app takes the body alone", false, true, true, false, 1, 0, std::nullopt},
        {"no mail app: the zip is shown, then the mailto address", true, false, true, true, 0, 1, std::nullopt},
        {"nothing opens mail: the address to copy", true, false, false, true, 0, 0, shown},
        {"nothing opens mail, no zip", false, false, false, false, 0, 0, "Email help@example.com from any device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorWorld w;
        w.h.workspace.mailComposer = c.composer;
        w.h.workspace.linksOpen = c.links;
        w.coordinator->sendFeedback();
        ASSERT_EQ(w.h.dialogs.alerts.size(), 1u);
        // Read only before the question is answered, because the answer can add another alert to
        // the same list.
        const auto& question = w.h.dialogs.alerts[0].request;
        EXPECT_EQ(question.messageText, "Send feedback about Quillmark?");
        ASSERT_TRUE(question.checkBox);
        EXPECT_TRUE(question.checkBox->checked);
        // Built by hand because the check box's state has to travel with the button.
        AlertAnswer answer;
        answer.button = 0;
        answer.checked = c.attach;
        w.h.dialogs.answerAlert(0, answer);

        const fs::path feedback = w.h->env.cachesFolder / "Feedback";
        std::vector<fs::path> zips;
        // Iterating a missing folder would throw, and rows without diagnostics needn't have
        // created it.
        if (fs::exists(feedback))
            for (const auto& entry : fs::recursive_directory_iterator(feedback))
                if (entry.path().extension() == ".zip")
                    zips.push_back(entry.path());
        // An assertion that stops the test, since zips[0] is read below when diagnostics were
        // asked for.
        ASSERT_EQ(zips.size(), c.attach ? 1u : 0u);
        if (c.attach) {
            // A folder of this user's alone, under the caches, with a name nobody can guess.
            const fs::path folder = zips[0].parent_path();
            EXPECT_EQ(zips[0].filename(), "Quillmark Diagnostics " + today(w) + ".zip");
            // The zip lies exactly two levels down: the feedback folder, then a folder of its own.
            EXPECT_EQ(folder.parent_path(), feedback);
            // An exact match with mode 0700: a single permission bit for the group or others fails
            // it.
            EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
            EXPECT_EQ(fs::status(feedback).permissions(), fs::perms::owner_all);
        }
        ASSERT_EQ(w.h.workspace.mails.size(), c.mails);
        if (c.mails > 0) {
            const MailDraft& mail = w.h.workspace.mails[0];
            EXPECT_EQ(mail.recipient, "help@example.com");
            EXPECT_EQ(mail.subject.rfind("Quillmark ", 0), 0u);
            EXPECT_NE(mail.body.find("What did you expect instead?"), std::string::npos);
            // Covers both mail rows: one attachment when the box was checked, and two empty lists
            // when it wasn't.
            EXPECT_EQ(mail.attachments, zips);
        }
        // A row that reveals expects exactly the zip found on disk; the last row made none and
        // reveals nothing.
        EXPECT_EQ(w.h.workspace.revealed, c.zipRevealed ? zips : std::vector<fs::path>{});
        ASSERT_EQ(w.h.workspace.links.size(), c.links_);
        if (c.links_ > 0) {
            // Only the start is compared; the %20 shows that the subject's space is
            // percent-encoded for the address.
            EXPECT_EQ(w.h.workspace.links[0].rfind("mailto:help@example.com?subject=Quillmark%20", 0), 0u);
        }
        if (c.noMailText) {
            ASSERT_EQ(w.h.dialogs.alerts.size(), 2u);
            EXPECT_EQ(w.h.dialogs.alerts[1].request.messageText, "No mail app is set up");
            EXPECT_EQ(w.h.dialogs.alerts[1].request.informativeText, *c.noMailText);
            // The first button copies the bare address, not the sentence around it.
            w.h.dialogs.pressButton(0);
            EXPECT_EQ(w.h.workspace.clipboard, std::vector<std::string>{"help@example.com"});
        } else {
            // Still just the question: when a mail or a link was opened, no further alert follows.
            EXPECT_EQ(w.h.dialogs.alerts.size(), 1u);
        }
    }
}

TEST(CoordinatorFeedbackTest, NoMailWithoutAPrivateFolder) {
    CoordinatorWorld w;
    // Someone left a link where the feedback folder goes: the zip is never written through it.
    const fs::path elsewhere = w.h.root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(w.h->env.cachesFolder);
    // The link's target exists and is a folder, so a write that followed the link would succeed
    // and leave a file in it.
    fs::create_directory_symlink(elsewhere, w.h->env.cachesFolder / "Feedback");
    w.coordinator->sendFeedback();
    AlertAnswer answer;
    answer.button = 0;
    // With the box checked the mail depends on the zip, so failing to store the zip has to stop
    // the mail too.
    answer.checked = true;
    w.h.dialogs.answerAlert(0, answer);
    EXPECT_EQ(w.errors().size(), 1u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(w.h.workspace.mails.empty()) << "no mail without its diagnostics";

    // Cancel does nothing at all.
    CoordinatorWorld quiet;
    // A fresh world, because the first one already has the link in place and an error recorded.
    quiet.coordinator->sendFeedback();
    quiet.h.dialogs.pressButton(1);
    EXPECT_TRUE(quiet.h.workspace.mails.empty());
    // The folder mustn't be created before the question is answered with yes.
    EXPECT_FALSE(fs::exists(quiet.h->env.cachesFolder / "Feedback"));
}

} // namespace
} // namespace qm::testing
