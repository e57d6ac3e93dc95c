#include "Notarization/NotaryError.hpp"

#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using fakes::ScriptedToolRunner;
using Kind = NotaryError::Kind;

struct ClassifyCase {
    const char* name;
    ToolOutput output;
    Kind kind;
};

TEST(NotaryError, ClassifiesFailedRunsByTheirWords) {
    const ClassifyCase cases[] = {
        {"401 beats network", ScriptedToolRunner::output(1, "", "Network hiccup. HTTP status code: 401"),
         Kind::credentials},
        {"missing profile",
         ScriptedToolRunner::output(69, "", "Error: No Keychain password item found for profile: Quillmark-X"),
         Kind::credentials},
        {"credentials beat the time-out flag", ScriptedToolRunner::output(15, "Unable to authenticate", "", true),
         Kind::credentials},
        {"not authorized", ScriptedToolRunner::output(1, "You are NOT AUTHORIZED"), Kind::credentials},
        {"invalid credentials", ScriptedToolRunner::output(1, "", "Invalid credentials."), Kind::credentials},
        {"503", ScriptedToolRunner::output(1, "", "HTTP status code: 503"), Kind::transient},
        {"500", ScriptedToolRunner::output(1, "HTTP status code: 500"), Kind::transient},
        {"timed out flag alone", ScriptedToolRunner::output(15, "", "", true), Kind::transient},
        {"offline", ScriptedToolRunner::output(1, "The Internet connection appears to be offline."), Kind::transient},
        {"could not connect", ScriptedToolRunner::output(1, "Could not connect to the server"), Kind::transient},
        {"request timed out", ScriptedToolRunner::output(1, "The request timed out."), Kind::transient},
        {"network alone", ScriptedToolRunner::output(1, "", "A Network error occurred."), Kind::transient},
        {"connection alone", ScriptedToolRunner::output(1, "Connection reset by peer"), Kind::transient},
        {"offline alone", ScriptedToolRunner::output(1, "You appear to be OFFLINE."), Kind::transient},
        {"nothing recognised", ScriptedToolRunner::output(1, "Error: Something odd", "More"), Kind::other},
        {"404 is no credentials", ScriptedToolRunner::output(1, "HTTP status code: 404"), Kind::other},
    };
    for (const auto& c : cases) {
        const NotaryError e = NotaryError::classify(c.output);
        EXPECT_EQ(e.kind(), c.kind) << c.name;
        EXPECT_EQ(e.message(), c.output.combinedText()) << c.name;
    }
}

TEST(NotaryError, MessageKeepsTheOutputAsPrinted) {
    const NotaryError e = NotaryError::classify(ScriptedToolRunner::output(1, "Error: HTTP Status Code: 401", "Bye"));
    EXPECT_EQ(e.kind(), Kind::credentials);
    EXPECT_STREQ(e.what(), "Error: HTTP Status Code: 401\nBye");
}

} // namespace
} // namespace qm
