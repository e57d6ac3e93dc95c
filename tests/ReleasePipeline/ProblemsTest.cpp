// The problem catalogue, the byte-count text, the configuration's derived values and the output tail.
#include "ReleasePipeline/Problems.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/ByteCountFormatter.hpp"
#include "ReleasePipeline/OutputTail.hpp"
#include "ReleasePipeline/PipelineConfiguration.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Action = Problem::Action;

// Eight threads ask for the same problem at once, so that its first construction can happen under
// contention. Each writes to its own slot, which leaves the problem inside Problems as the only
// thing they share.
TEST(ProblemsTest, FixedProblemsAreBuiltOnceAndCopied) {
    // Sized before the threads start: they hold references to the slots, and growing the vector
    // would leave those dangling.
    std::vector<Problem> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = Problems::notaryNotSetUp(); });
    // The slots may be read only once every writer has been joined.
    for (auto& thread : threads)
        thread.join();
    for (const auto& problem : seen)
        EXPECT_EQ(problem, Problems::notaryNotSetUp());
    EXPECT_EQ(seen.front().title, "Apple notarization isn't set up");
    EXPECT_EQ(seen.front().mainAction, Action::setUpNotary);
    EXPECT_EQ(Problems::xcodeLicense().howTo.size(), 3u);
    EXPECT_EQ(Problems::xcodeMissing().howTo.front(), "Install Xcode from the Mac App Store.");
}

// Checks the texts that are put together from arguments, and the fields a builder leaves empty.
TEST(ProblemsTest, BuildersFillTheirValuesIn) {
    const Problem lost = Problems::lostArtifact("package");
    EXPECT_EQ(lost.title, "This release lost its package");
    EXPECT_EQ(lost.details, "");
    EXPECT_EQ(lost.mainAction, Action::tryAgain);
    EXPECT_EQ(lost.secondaryAction, std::nullopt);

    // A missing project value reads "nothing" in the message's sentence but "none" in the details.
    const Problem mismatch = Problems::settingMismatch("Atlas", "update key", std::nullopt, "KEY=");
    EXPECT_EQ(mismatch.title, "Atlas's update key no longer matches");
    EXPECT_EQ(mismatch.message, "The project says nothing; Quillmark expects KEY=. Set Up puts it back.");
    EXPECT_EQ(mismatch.details, "Project: none\nExpected: KEY=");

    // 26.1 counts as tested, so there is no note and the message stays empty; the advice to
    // install another Xcode is there all the same.
    XcodeEnvironment tested{"/Xcode", "26.1", "17B55", true};
    const Problem untested = Problems::untestedXcode(tested);
    EXPECT_EQ(untested.message, "");
    EXPECT_EQ(untested.severity, Problem::Severity::warning);
    EXPECT_EQ(untested.howTo.front(),
              "Install Xcode 27 next to your current Xcode. Older versions are on Apple's developer site.");
    XcodeEnvironment old{"/Xcode", "15.4", "15F31d", true};
    // Dereferencing the note relies on 15.4 being outside the tested versions; for a tested one
    // the optional would be empty.
    EXPECT_EQ(Problems::untestedXcode(old).message, *old.testedVersionNote());

    const Problem failed = Problems::finalCheckFailed("Atlas", "stapler said no");
    EXPECT_EQ(failed.kind, Problem::Kind::finalCheckFailed);
    EXPECT_EQ(failed.title, "A final check of Atlas failed");
    EXPECT_EQ(failed.details, "stapler said no");
    EXPECT_EQ(failed.mainAction, Action::showDetails);
    EXPECT_EQ(failed.secondaryAction, Action::startOver);
}

// canAddSettings decides between two shapes of the problem: steps the user follows alone, or an
// offer to make the edits.
TEST(ProblemsTest, SandboxProblemsOfferTheFixOnlyWhenQuillmarkMayEdit) {
    SandboxAdvice manual{{"SUEnableInstallerLauncherService isn't on, so Sparkle can't start its installer."},
                         {"Info.plist: set SUEnableInstallerLauncherService to YES"},
                         false,
                         std::nullopt};
    const Problem yourself = Problems::sandboxSettingsMissing("Atlas", manual);
    EXPECT_EQ(yourself.message, "It's sandboxed, and Sparkle needs a few settings there. Without them, people "
                                "download updates that never install. Add them yourself, then try again.");
    EXPECT_EQ(yourself.mainAction, Action::showMeHow);
    EXPECT_EQ(yourself.secondaryAction, Action::tryAgain);
    // What is missing goes into the details, and the steps become the how-to.
    EXPECT_EQ(yourself.details, manual.missing.front());
    EXPECT_EQ(yourself.howTo, manual.steps);

    // The reason goes between the description and the request to add the settings by hand.
    manual.instructionsOnlyReason = "The project is made by a generator.";
    EXPECT_TRUE(Problems::sandboxSettingsMissing("Atlas", manual)
                    .message.ends_with(" The project is made by a generator. Add them yourself, then try again."));

    // The copy still carries the reason for giving instructions only, yet with canAddSettings on,
    // the message ends with the offer and the main action is the fix.
    SandboxAdvice editable = manual;
    editable.canAddSettings = true;
    const Problem fix = Problems::sandboxSettingsMissing("Atlas", editable);
    EXPECT_TRUE(fix.message.ends_with(" Quillmark can add them, and shows you each change first."));
    EXPECT_EQ(fix.mainAction, Action::fixSandboxSettings);

    // Without advice there is nothing Quillmark could edit, so the problem falls back to three
    // how-to steps and "show me how".
    const Problem built = Problems::builtAppSandbox("Atlas", "Sparkle won't start.", "a\nb", std::nullopt);
    EXPECT_EQ(built.message, "Sparkle won't start. Nothing was sent to Apple.");
    EXPECT_EQ(built.howTo.size(), 3u);
    EXPECT_EQ(built.howTo[1], "Sparkle's sandboxing guide lists what it needs: "
                              "https://sparkle-project.org/documentation/sandboxing/");
    EXPECT_EQ(built.mainAction, Action::showMeHow);
    EXPECT_EQ(built.secondaryAction, Action::tryAgain);
    // Advice that allows editing turns the main action into the fix here too.
    EXPECT_EQ(Problems::builtAppSandbox("Atlas", "x", "", editable).mainAction, Action::fixSandboxSettings);
}

// Units step by 1000. KB has no decimals, MB up to one and GB up to two, so 2'345'678'901 reads
// "2.35 GB", and trailing zeros are dropped. Rounding can carry into the next unit: 999'499 is
// "999 KB", but 999'500 would round to 1000 KB and so reads "1 MB". INT64_MIN is listed because
// its magnitude doesn't fit in an int64, so simply negating it would overflow.
TEST(ByteCountFormatterTest, DecimalUnitsInFileStyle) {
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "Zero KB"},          {1, "1 byte"},           {999, "999 bytes"},      {1000, "1 KB"},
        {1499, "1 KB"},          {12'345, "12 KB"},       {999'499, "999 KB"},     {999'500, "1 MB"},
        {1'500'000, "1.5 MB"},   {2'000'000, "2 MB"},     {2'000'000'000, "2 GB"}, {2'345'678'901, "2.35 GB"},
        {-1'500'000, "-1.5 MB"}, {INT64_MIN, "-9.22 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ByteCountFormatter::fileStyle(bytes), text) << bytes;
}

TEST(ByteCountFormatterTest, FileSizeTextOfAMissingFileIsZero) {
    TemporaryFolder folder;
    // A missing file counts as zero bytes instead of throwing, so a progress line can still be
    // written.
    EXPECT_EQ(Problems::fileSizeText(folder.path() / "missing.zip"), "Zero KB");
    files::writeAtomically(folder.path() / "three.zip", std::string(3'000, 'x'));
    EXPECT_EQ(Problems::fileSizeText(folder.path() / "three.zip"), "3 KB");
}

TEST(VolumeFreeSpaceTest, ReadsTheVolumeAndNothingForAMissingPath) {
    TemporaryFolder folder;
    const auto bytes = VolumeFreeSpace().availableBytes(folder.path());
    ASSERT_TRUE(bytes);
    // This asks the real volume, so no exact figure can be expected.
    EXPECT_GT(*bytes, 0);
    // An empty result, not zero: preflight skips its check when it gets no figure, whereas zero
    // would stop the release.
    EXPECT_EQ(VolumeFreeSpace().availableBytes(folder.path() / "missing" / "deeper"), std::nullopt);
}

// Two projects share a name here, to show which folders go by id and which by name.
TEST(PipelineConfigurationTest, DerivedFoldersAndTheNotaryProfile) {
    PipelineConfiguration configuration;
    configuration.derivedDataRoot = "/caches/DerivedData";
    configuration.releasesRoot = "/home/u/Releases";
    // Counts how often the default profile is asked for, to show that a project with its own
    // profile doesn't need it.
    int defaultCalls = 0;
    std::optional<std::string> fallback;
    // Captures by reference, so setting fallback later changes the answer of the next call; the
    // configuration must not keep the first one.
    configuration.defaultNotaryProfile = [&] {
        ++defaultCalls;
        return fallback;
    };
    Project a;
    a.id = Uuid::random();
    a.name = "At/las:";
    Project b = a;
    b.id = Uuid::random();
    EXPECT_EQ(configuration.derivedDataFolder(a), fs::path("/caches/DerivedData") / a.id.text());
    // Same name, different id: builds of two projects called alike don't share a folder.
    EXPECT_NE(configuration.derivedDataFolder(a), configuration.derivedDataFolder(b));
    // The slash and the colon each become a dash, so "At/las:" gives "At-las-" and the name can't
    // add a folder level. The trailing slash matters, since fs::path compares it as an extra empty
    // element.
    EXPECT_EQ(configuration.releaseFolder(a, "1.0", "7"), fs::path("/home/u/Releases/At-las-/At-las- 1.0 (7)/"));
    // The override replaces only the root; the project and version folders below it stay the same.
    a.releaseFolderOverride = "/elsewhere";
    EXPECT_EQ(configuration.releaseFolder(a, "1.0", "7"), fs::path("/elsewhere/At-las-/At-las- 1.0 (7)/"));

    EXPECT_EQ(configuration.notaryProfile(a), std::nullopt);
    fallback = "Quillmark-DEFAULT1";
    EXPECT_EQ(configuration.notaryProfile(a), "Quillmark-DEFAULT1");
    a.notaryProfile = "";
    EXPECT_EQ(configuration.notaryProfile(a), "");
    // The two calls before the project had its own profile. The third used the project's value and
    // left the default alone.
    EXPECT_EQ(defaultCalls, 2);
    EXPECT_EQ(PipelineConfiguration::defaultReleasesRoot("/home/u/Library/Developer/Xcode/Archives"),
              fs::path("/home/u/Library/Developer/Xcode/Archives/Quillmark/Releases"));
}

TEST(OutputTailTest, KeepsTheLastThirtyNonEmptyLines) {
    // Puts a blank line after each numbered one, so the tail has to drop blanks before it counts.
    const auto output = [](int lines) {
        ToolOutput o;
        std::string text;
        for (int i = 1; i <= lines; ++i)
            text += "line " + std::to_string(i) + "\n\n";
        o.stdout.assign(text.begin(), text.end());
        return o;
    };
    const std::string twelve = outputTail(output(12));
    EXPECT_TRUE(twelve.starts_with("line 1\nline 2\n"));
    EXPECT_TRUE(twelve.ends_with("line 12"));
    const std::string hundred = outputTail(output(100));
    EXPECT_TRUE(hundred.starts_with("line 71\n"));
    EXPECT_TRUE(hundred.ends_with("\nline 100"));
    EXPECT_EQ(std::count(hundred.begin(), hundred.end(), '\n'), 29);
}

} // namespace
} // namespace qm
