/*
 * Builds diagnostics summaries by hand and compares the whole report text, so a change in wording,
 * order or line breaks shows up here. The first tests fill the machine fields and a list of apps,
 * then check `text()` against complete literals. A later test lays out an app's line as a reader
 * would see it, using the visual order helpers, to check that names with right-to-left characters
 * don't reorder it. The last one feeds os-release texts to the parser that finds the system's
 * name.
 */
#include "Quillmark/Model/DiagnosticsSummary.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// The value carries 750 milliseconds on purpose: the report prints 14:03:22, so the fraction is
// cut off and not rounded up to 23.
constexpr Timestamp exported{std::chrono::milliseconds(1746194602750)};

// Leaves the other fields at their defaults, which the expected lines rely on: readiness ready, no
// Sparkle version and no extra tracks.
Project app(std::string name, std::string bundle) {
    Project project;
    project.name = std::move(name);
    project.bundleIdentifier = std::move(bundle);
    return project;
}

TEST(DiagnosticsSummaryTest, WithoutAppsTheTextEndsWithABlankLine) {
    DiagnosticsSummary summary;
    summary.appIdentity = "Quillmark 0.1.0 (1)";
    summary.systemVersion = "Debian GNU/Linux 12 6.1.0";
    summary.exportedAt = exported;
    EXPECT_EQ(summary.text(), "Quillmark 0.1.0 (1)\n"
                              "macOS Debian GNU/Linux 12 6.1.0\n"
                              "Xcode not found\n"
                              "Apple simulated: no\n"
                              "Notarization key set up: no\n"
                              "Exported: 2025-05-02T14:03:22Z\n"
                              "\n");
}

TEST(DiagnosticsSummaryTest, MachineAndAppLines) {
    DiagnosticsSummary summary;
    summary.appIdentity = "Quillmark ? (?)";
    summary.systemVersion = "Linux";
    summary.xcode = XcodeEnvironment{"/Applications/Xcode.app/Contents/Developer", "26.1", "17B55", true};
    summary.simulateApple = true;
    summary.notaryKeySetUp = true;
    summary.exportedAt = exported;

    auto busy = app("Pebble", "dev.example.pebble");
    busy.sparkleVersion = "2.7.1";
    // Two extra tracks are reported as "3 tracks", because the main feed counts as one; an app
    // without extra tracks shows 1.
    busy.tracks = std::vector<Track>{Track{}, Track{}};
    ReleaseJob job;
    job.version = "1.4";
    job.stage = JobStage::waitingForApple;
    summary.apps.push_back({busy, 5, job});

    auto blocked = app("Tally", "dev.example.tally");
    blocked.readiness = Readiness::unsupported("This project doesn't build a macOS app.");
    summary.apps.push_back({blocked, 0, std::nullopt});

    auto fresh = app("Inkwell", "dev.example.inkwell");
    fresh.readiness = Readiness::needsSetup();
    fresh.sparkleVersion = "2.4";
    summary.apps.push_back({fresh, 1, std::nullopt});

    auto unread = app("Quire", "dev.example.quire"); // its history not read yet: no count rather than a wrong one
    summary.apps.push_back({unread, std::nullopt, std::nullopt});

    EXPECT_EQ(summary.text(),
              "Quillmark ? (?)\n"
              "macOS Linux\n"
              "Xcode 26.1 (17B55)\n"
              "Apple simulated: yes\n"
              "Notarization key set up: yes\n"
              "Exported: 2025-05-02T14:03:22Z\n"
              "\n"
              "Pebble (dev.example.pebble): 5 releases, 3 tracks, readiness ready, Sparkle 2.7.1, release 1.4 at "
              "waitingForApple\n"
              "Tally (dev.example.tally): 0 releases, 1 tracks, readiness unsupported(reason: \"This project doesn't "
              "build a macOS app.\"), Sparkle unknown\n"
              "Inkwell (dev.example.inkwell): 1 releases, 1 tracks, readiness needsSetup, Sparkle 2.4\n"
              "Quire (dev.example.quire): release history still being read, 1 tracks, readiness ready, Sparkle "
              "unknown\n");
}

// A report is read in whatever text viewer the person has: an app's line reads in its order whatever the name holds.
TEST(DiagnosticsSummaryTest, AnAppsLineKeepsItsOrderWhateverItsNameHolds) {
    const auto line = [](const std::string& name) {
        DiagnosticsSummary summary;
        summary.exportedAt = exported;
        summary.apps.push_back({app(name, "dev.example.tally"), 2, std::nullopt});
        const auto lines = testing::paragraphsOf(summary.text());
        // The app's line ends in a line break, so the last paragraph is the empty one after it and
        // the app's line comes just before. With fewer than two paragraphs the index wraps to a
        // huge number and `at` throws.
        return lines.at(lines.size() - 2);
    };
    // The first name is Hebrew followed by a digit, the second holds a right-to-left override.
    // Either could pull the text after it, such as the bundle identifier and the counts, out of
    // place. The expected order comes from the same line built with the plain word NAME.
    for (const std::string name : {"\u05D8\u05DC\u05D9 2", "Tal\u202Ely 2"})
        EXPECT_EQ(testing::visualOrder(line(name)), testing::expectedOrder(line("NAME"), "NAME", name)) << name;
}

TEST(DiagnosticsSummaryTest, TheSystemIsNamedByItsOsRelease) {
    struct Case {
        std::string text;
        std::optional<std::string> name;
    };
    // The value may stand in double quotes, single quotes or none, and a missing final line break
    // is fine. Control characters are dropped but the printable rest stays, so an escape sequence
    // leaves "[31m" behind. NAME doesn't stand in for a missing PRETTY_NAME.
    const std::vector<Case> cases{
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Arch Linux'", "Arch Linux"},
        {"PRETTY_NAME=Plain", "Plain"},
        {"PRETTY_NAME=\"Two\x1b[31m lines\r\"\n", "Two[31m lines"},
        {"NAME=Debian\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osReleasePrettyName(c.text), c.name) << c.text;
    // Asks the machine running the test, so only a non-empty answer can be expected.
    EXPECT_FALSE(operatingSystemVersion().empty());
}

} // namespace
} // namespace qm
