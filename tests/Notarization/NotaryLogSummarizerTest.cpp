#include "Notarization/NotaryLogSummarizer.hpp"

#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct SummaryCase {
    const char* name;
    const char* log;
    const char* status;
    const char* summary;
    std::size_t issues;
};

TEST(NotaryLogSummarizer, SummarisesLogs) {
    const SummaryCase cases[] = {
        {"accepted", R"({"status":"Accepted","issues":[]})", "Accepted", "Apple notarized Sample.", 0},
        {"accepted, issues null", R"({"status":"Accepted","issues":null})", "Accepted", "Apple notarized Sample.", 0},
        {"accepted in lower case", R"({"status":"accepted"})", "accepted", "Apple notarized Sample.", 0},
        {"invalid with summary",
         R"({"status":"Invalid","statusSummary":"Archive contains critical validation errors"})", "Invalid",
         "Apple says: Archive contains critical validation errors.", 0},
        {"invalid without summary", R"({"status":"Invalid"})", "Invalid", "Apple rejected the archive.", 0},
        {"three errors",
         R"({"status":"Invalid","issues":[{"message":"Weird thing","severity":"error"},
            {"message":"b","severity":"error"},{"message":"c","severity":"error"}]})",
         "Invalid", "Apple says: Weird thing Apple found 2 more like it.", 3},
        {"missing severity is an error",
         R"({"status":"Accepted","issues":[{"message":"The executable does not have the hardened runtime enabled."}]})",
         "Accepted", "Apple says a file inside Sample doesn't have hardened runtime turned on.", 1},
        {"warnings never drive the summary",
         R"({"status":"Accepted","issues":[{"message":"Something","severity":"warning"}]})", "Accepted",
         "Apple notarized Sample.", 1},
        {"severity is case-sensitive", R"({"status":"Invalid","issues":[{"message":"x","severity":"Error"}]})",
         "Invalid", "Apple rejected the archive.", 1},
        {"a stray element spoils the issues", R"({"status":"Invalid","issues":[{"message":"x"}, 3]})", "Invalid",
         "Apple rejected the archive.", 0},
        {"not JSON", "<html>oops</html>", "Unknown", "Apple rejected the archive.", 0},
        {"not an object", "[1,2]", "Unknown", "Apple rejected the archive.", 0},
        {"status not a string", R"({"status":7})", "Unknown", "Apple rejected the archive.", 0},
    };
    for (const auto& c : cases) {
        const NotaryLogReport r = NotaryLogSummarizer::summarize(std::string_view(c.log), "Sample");
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.summary, c.summary) << c.name;
        EXPECT_EQ(r.issues.size(), c.issues) << c.name;
    }
}

TEST(NotaryLogSummarizer, StoresATidiedLogWithExactlyFourKeys) {
    const char* log = R"({"jobId":"abc","status":"Invalid","statusSummary":"Bad","extra":1,
        "issues":[{"message":"m","severity":"warning","architecture":"arm64"},{"path":"p","message":"n"}]})";
    const NotaryLogReport r = NotaryLogSummarizer::summarize(std::string_view(log), "Sample");
    const std::string stored(r.json.begin(), r.json.end());
    EXPECT_EQ(stored, json::pretty(json::parse(R"({"issues":[{"message":"m","path":"","severity":"warning"},
        {"message":"n","path":"p","severity":"error"}],"jobId":"abc","status":"Invalid","statusSummary":"Bad"})")));
    ASSERT_EQ(r.issues.size(), 2u);
    EXPECT_EQ(r.issues[0].path, std::nullopt);
    EXPECT_EQ(r.issues[1].path, "p");
    EXPECT_EQ(r.issues[1].severity, "error");
}

TEST(NotaryLogSummarizer, UnreadableLogStoresEmptyFields) {
    const NotaryLogReport r = NotaryLogSummarizer::summarize(std::string_view("garbage"), "Sample");
    const auto stored = json::parse(std::string(r.json.begin(), r.json.end()));
    EXPECT_EQ(stored, json::parse(R"({"issues":[],"jobId":"","status":"Unknown","statusSummary":""})"));
}

TEST(NotaryLogSummarizer, ExplainsTopDown) {
    const std::pair<const char*, const char*> cases[] = {
        {"The binary is NOT signed with a valid Developer ID certificate.",
         "Apple says one file inside Sample isn't signed with your Developer ID."},
        {"The signature does not include a secure timestamp. Also the hardened runtime.",
         "Apple says a file inside Sample is signed without a secure timestamp."},
        {"The executable does not have the hardened runtime enabled.",
         "Apple says a file inside Sample doesn't have hardened runtime turned on."},
        {"The executable requests the com.apple.security.get-task-allow entitlement.",
         "Apple says Sample carries a debugging entitlement (get-task-allow)."},
        {"The binary uses an SDK older than the 10.9 SDK.",
         "Apple says a file inside Sample was built with an SDK that's too old."},
        {"Something older than yesterday", "Apple says: Something older than yesterday"},
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ(NotaryLogSummarizer::explain(message, "Sample"), text);
}

} // namespace
} // namespace qm
