// Our sentences that carry a user's name (an app, a track, a file or folder) read in their own order whatever the
// name's script: the name is drawn as it reads on its own, and the sentence's words and numbers keep their places
// around it.
#include "BundleInspection/BundleReadError.hpp"
#include "Hosting/FTPError.hpp"
#include "Hosting/FileDigest.hpp"
#include "Hosting/R2Error.hpp"
#include "Hosting/UploadVerifier.hpp"
#include "Notarization/NotaryLogSummarizer.hpp"
#include "Packaging/FileDigest.hpp"
#include "Persistence/PersistenceError.hpp"
#include "ProjectIntegration/InfoPlistEditor.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/XcodeContainer.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"
#include "Quillmark/ReleaseScreens/ReleaseSheetState.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"
#include "ReleaseCore/Records/TrackConfigurations.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm {
namespace {

// Makes sentences around names that read right to left or mix directions, and compares their drawn
// order with that of the same sentence made around the plain word NAME. Each table entry is a
// function from a name to a finished text, so one entry serves for both the real name and the
// placeholder. The first test covers questions and notes shown on screens, which are compared
// whole; the second covers errors and problems, which may span several lines and are compared line
// by line. The mixed names matter because digits and Latin words inside a name can be pulled into
// the surrounding sentence when the name isn't set apart.
const std::string rightToLeftNames[] = {
    "\u05E2\u05D5\u05E8\u05DA \u05D8\u05E7\u05E1\u05D8", // Hebrew
    "\u0627\u0644\u0645\u062D\u0631\u0631",              // Arabic
    "Tally \u05E2\u05D1\u05E8\u05D9\u05EA 2",            // Latin, Hebrew and a digit
    "\u0645\u062F\u0648\u0651\u0646\u0629 Notes \u0663", // Arabic, Latin and an Arabic digit
};

/// The sentence of what `make` throws.
std::string thrown(const std::function<void()>& make) {
    // Lets an error be checked through the call that raises it, for errors that have no factory to
    // call directly. Exceptions not derived from `std::exception` pass through and fail the test.
    try {
        make();
    } catch (const std::exception& error) {
        // The text is copied into the returned string while the exception is still alive; the
        // pointer from `what()` would not outlast the handler.
        return error.what();
    }
    return "(nothing thrown)";
}

// Six sentences with four names each give 24 comparisons. The placeholder's sentence is made by
// the same function, so a change of wording needs no change here.
TEST(SentenceIsolationTest, ANameNeverReordersTheSentenceAroundIt) {
    Release release;
    release.version = "3.0";
    release.build = "42";
    // Only the name varies. The container path is fixed and in Latin letters, so it can't disturb
    // the order of a sentence that shows it.
    const auto project = [](const std::string& name) {
        Project p;
        p.name = name;
        p.containerPath = "/Users/ana/Code/App/App.xcodeproj";
        return p;
    };
    struct Sentence {
        const char* what;
        std::function<std::string(const std::string&)> make;
    };
    // The entries that capture by reference use `release` and `project` from this scope, so the
    // table must not outlive the test's body.
    const Sentence sentences[] = {
        {"cancel question",
         [&](const std::string& name) { return coordination::cancelStagedQuestion(name, release, false).messageText; }},
        {"cancel body",
         [&](const std::string& name) {
             return coordination::cancelStagedQuestion(name, release, false).informativeText;
         }},
        {"notes placeholder", [&](const std::string& name) { return screens::notesPlaceholder(project(name)); }},
        {"release info", [](const std::string& name) { return screens::releaseInfoText(name); }},
        {"no notes question", [](const std::string& name) { return screens::noNotesQuestion(name, "3.0").message; }},
        {"missing project",
         [&](const std::string& name) { return missingProjectProblem(project(name), "/Users/ana").title; }},
    };
    // EXPECT lets the remaining pairs run after a mismatch, and the message tells which sentence
    // and which name failed.
    for (const Sentence& sentence : sentences)
        for (const std::string& name : rightToLeftNames)
            EXPECT_EQ(testing::visualOrder(sentence.make(name)),
                      testing::expectedOrder(sentence.make("NAME"), "NAME", name))
                << sentence.what << " with " << name;
}

// The errors and problems that name a file, a folder, an app or a server the user named: files that can't be read
// or written, a project file, a release's archive on an FTP server or in a bucket, the host's copy of it, Apple's
// verdict on the app, two tracks that build alike.
TEST(SentenceIsolationTest, AnErrorNamingAUsersFileOrAppKeepsItsOrder) {
    // A folder that isn't there, so opening or reading a file in it fails and the error names that
    // file. None of the names begins with a slash; one that did would replace this folder when
    // joined instead of being added to it.
    const std::filesystem::path nowhere = std::filesystem::path("/nonexistent-quillmark-folder");
    // Two tracks made here share configuration and destination, which gives the clash check at the
    // end of the table something to report.
    const auto track = [](const std::string& name) {
        Track t;
        t.name = name;
        t.configuration = "Release";
        t.destination = TrackDestination::separateFeed("https://example.com/beta/");
        return t;
    };
    struct Sentence {
        const char* what;
        std::function<std::string(const std::string&)> make;
    };
    // Most entries call an error's factory and copy `what()` into a string before the temporary
    // error is gone. The four that go through `thrown` need a real failed read of a file under
    // `nowhere`. Where a path is needed, the name is its last component, as a user's file would
    // be.
    const Sentence sentences[] = {
        {"history record unreadable",
         [](const std::string& name) { return std::string(PersistenceError::unreadable(name, "Damaged.").what()); }},
        {"history record too new",
         [](const std::string& name) { return std::string(PersistenceError::newerSchema(name, 9).what()); }},
        {"project file changed since review",
         [](const std::string& name) { return std::string(SetupError::changedSinceReview("/p/" + name).what()); }},
        {"Info.plist not plain",
         [](const std::string& name) { return std::string(InfoPlistEditor::notPlainPlistError("/p/" + name).what()); }},
        {"project missing",
         [&](const std::string& name) { return thrown([&] { XcodeContainer::open(nowhere / name); }); }},
        {"project file unreadable",
         [&](const std::string& name) { return thrown([&] { PBXProj::load(nowhere / name); }); }},
        {"archive unreadable for its digest",
         [&](const std::string& name) { return thrown([&] { fileDigest(nowhere / name); }); }},
        {"archive unreadable while packaging",
         [&](const std::string& name) { return thrown([&] { Packaging::FileDigest::sha256(nowhere / name); }); }},
        {"not an app",
         [](const std::string& name) { return std::string(BundleReadError::notAnApp("/p/" + name).what()); }},
        {"FTP login refused", [](const std::string& name) { return std::string(FTPError::loginRefused(name).what()); }},
        {"FTP file changed", [](const std::string& name) { return std::string(FTPError::fileChanged(name).what()); }},
        {"FTP file differs", [](const std::string& name) { return std::string(FTPError::fileDiffers(name).what()); }},
        {"FTP replace interrupted",
         [](const std::string& name) { return std::string(FTPError::replaceInterrupted(name, name).what()); }},
        {"bucket file changed", [](const std::string& name) { return std::string(R2Error::fileChanged(name).what()); }},
        {"bucket object differs",
         [](const std::string& name) { return std::string(R2Error::objectDiffers(name).what()); }},
        {"host lacks the file",
         [](const std::string& name) {
             // Title, message and first step are joined by line breaks, so the comparison below
             // sees each of them as a paragraph of its own.
             const Problem problem = verification::plainMissingProblem(name, 404, HostKind::generic);
             return problem.title + "\n" + problem.message + "\n" + problem.howTo.front();
         }},
        {"host's file differs",
         [](const std::string& name) {
             // The size and the digest are fixed dummies; the name in the first field is the one
             // value that changes between runs.
             const Problem problem = verification::mismatchProblem(
                 {name, Url::parse("https://example.com/a.zip").value(), 1, "00"}, "", HostKind::cloudFront);
             return problem.title + "\n" + problem.message;
         }},
        {"file one folder too high",
         [](const std::string& name) {
             const Url url = Url::parse("https://example.com/a/").value();
             // The name fills three arguments at once, so a sentence that shows more than one of
             // them is checked with each in place. `howTo[1]` is the second step, so the problem
             // must come with at least two.
             const Problem problem = verification::misplacedFileProblem(name, name, url, url, name, HostKind::s3);
             return problem.title + "\n" + problem.message + "\n" + problem.howTo[1];
         }},
        {"Apple's verdict",
         [](const std::string& name) {
             return NotaryLogSummarizer::explain("The binary uses hardened runtime.", name);
         }},
        {"tracks building alike",
         [&](const std::string& name) {
             // The app and both tracks use the configuration "Release" and the same name, so a
             // clash can name the app, a track or both. Each clash ends with a line break and is
             // compared as a separate paragraph.
             Project project;
             project.name = name;
             project.configuration = "Release";
             project.tracks = std::vector<Track>{track(name), track(name)};
             std::string all;
             for (const std::string& clash : configurationClashes(project))
                 all += clash + "\n";
             return all;
         }},
    };
    // Line by line: each line of a problem is a paragraph of its own.
    const auto lines = testing::paragraphsOf;
    for (const Sentence& sentence : sentences)
        for (const std::string& name : rightToLeftNames) {
            // Both texts are split the same way, and the count is checked before `standIn` is
            // indexed. A different number of lines would mean that the name itself changed the
            // shape of the text.
            const auto made = lines(sentence.make(name));
            const auto standIn = lines(sentence.make("NAME"));
            ASSERT_EQ(made.size(), standIn.size()) << sentence.what;
            for (std::size_t i = 0; i < made.size(); ++i)
                EXPECT_EQ(testing::visualOrder(made[i]), testing::expectedOrder(standIn[i], "NAME", name))
                    << sentence.what << " with " << name;
        }
}

} // namespace
} // namespace qm
