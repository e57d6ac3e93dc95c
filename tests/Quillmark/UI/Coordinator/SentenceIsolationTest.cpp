// Our sentences that carry a user's name (an app, a track) read in their own order whatever the name's script: the
// name is drawn as it reads on its own, and the sentence's words and numbers keep their places around it.
#include "Quillmark/Model/ProjectLocation.hpp"
#include "Quillmark/ReleaseScreens/ReleaseSheetState.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qm {
namespace {

TEST(SentenceIsolationTest, ANameNeverReordersTheSentenceAroundIt) {
    Release release;
    release.version = "3.0";
    release.build = "42";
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
    const std::string names[] = {
        "\u05E2\u05D5\u05E8\u05DA \u05D8\u05E7\u05E1\u05D8", // Hebrew
        "\u0627\u0644\u0645\u062D\u0631\u0631",              // Arabic
        "Tally \u05E2\u05D1\u05E8\u05D9\u05EA 2",            // Latin, Hebrew and a digit
        "\u0645\u062F\u0648\u0651\u0646\u0629 Notes \u0663", // Arabic, Latin and an Arabic digit
    };
    for (const Sentence& sentence : sentences)
        for (const std::string& name : names)
            EXPECT_EQ(testing::visualOrder(sentence.make(name)),
                      testing::expectedOrder(sentence.make("NAME"), "NAME", name))
                << sentence.what << " with " << name;
}

} // namespace
} // namespace qm
