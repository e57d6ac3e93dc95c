#include "Notarization/NotarytoolService.hpp"
#include "Notarization/LiveStapler.hpp"
#include "Notarization/NotaryError.hpp"

#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using fakes::ScriptedToolRunner;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

const ToolPaths tools("/opt/tools");

struct PlanCase {
    const char* name;
    std::function<void(NotarytoolService&)> call;
    Args arguments;
    double timeout;
};

TEST(NotarytoolService, RunsNotarytoolWithTheArgumentsAndTimeOutOfEachOperation) {
    const PlanCase cases[] = {
        {"store-credentials",
         [](NotarytoolService& s) { s.storeCredentials("Quillmark-ABC", "/tmp/k dir/AuthKey_ABC.p8", "ABC", "iss"); },
         {"notarytool", "store-credentials", "Quillmark-ABC", "--key", "/tmp/k dir/AuthKey_ABC.p8", "--key-id", "ABC",
          "--issuer", "iss"},
         300},
        {"history",
         [](NotarytoolService& s) { s.checkCredentials("P"); },
         {"notarytool", "history", "--keychain-profile", "P", "--output-format", "json"},
         120},
        {"submit",
         [](NotarytoolService& s) { s.submit("/w/My App.zip", "P"); },
         {"notarytool", "submit", "/w/My App.zip", "--keychain-profile", "P", "--no-wait", "--output-format", "json"},
         3600},
        {"info",
         [](NotarytoolService& s) { s.fetchStatus("id-1", "P"); },
         {"notarytool", "info", "id-1", "--keychain-profile", "P", "--output-format", "json"},
         120},
        {"log",
         [](NotarytoolService& s) { s.fetchLog("id-1", "P", "Sample"); },
         {"notarytool", "log", "id-1", "--keychain-profile", "P"},
         120},
    };
    for (const auto& developerDir : {std::optional<std::string>{}, std::optional<std::string>{"/Apps/Xcode 26.app"}}) {
        for (const auto& c : cases) {
            ScriptedToolRunner runner;
            runner.respond([](const CommandPlan&) { return ScriptedToolRunner::output(0, R"({"id":"x"})"); });
            NotarytoolService service(runner, tools, developerDir);
            c.call(service);
            ASSERT_EQ(runner.plans().size(), 1u) << c.name;
            const auto plans = runner.plans();
            const CommandPlan& plan = plans[0];
            EXPECT_EQ(plan.executable, "/opt/tools/xcrun") << c.name;
            EXPECT_EQ(plan.arguments, c.arguments) << c.name;
            EXPECT_EQ(plan.timeout, c.timeout) << c.name;
            EXPECT_EQ(plan.workingDirectory, std::nullopt) << c.name;
            const Env expected = developerDir ? Env{{"DEVELOPER_DIR", *developerDir}} : Env{};
            EXPECT_EQ(plan.environment, expected) << c.name;
        }
    }
}

TEST(NotarytoolService, SubmitTakesTheStringUnderId) {
    ScriptedToolRunner runner;
    NotarytoolService service(runner, tools);
    runner.answer(ScriptedToolRunner::output(0, R"({"message":"ok","id":" 2efe2717-52ef ","path":"x"})"));
    EXPECT_EQ(service.submit("/p.zip", "P"), " 2efe2717-52ef ");

    for (const char* out : {R"({"id":42})", "[\"id\"]", "Submission complete", R"({"ID":"x"})", ""}) {
        runner.answer(ScriptedToolRunner::output(0, out, "warn"));
        try {
            service.submit("/p.zip", "P");
            ADD_FAILURE() << out;
        } catch (const NotaryError& e) {
            EXPECT_EQ(e.kind(), NotaryError::Kind::other) << out;
            EXPECT_EQ(e.message(), "notarytool didn't return a submission ID: " +
                                       ScriptedToolRunner::output(0, out, "warn").combinedText());
        }
    }
}

TEST(NotarytoolService, FailedRunsAreClassifiedAndNeverParsed) {
    ScriptedToolRunner runner;
    NotarytoolService service(runner, tools);
    runner.answer(ScriptedToolRunner::output(1, R"({"id":"looks-fine"})", "HTTP status code: 401"));
    try {
        service.submit("/p.zip", "P");
        ADD_FAILURE();
    } catch (const NotaryError& e) {
        EXPECT_EQ(e.kind(), NotaryError::Kind::credentials);
    }
    runner.answer(ScriptedToolRunner::output(0, R"({"status":"Accepted"})", "", true));
    try {
        service.fetchStatus("id", "P");
        ADD_FAILURE();
    } catch (const NotaryError& e) {
        EXPECT_EQ(e.kind(), NotaryError::Kind::transient); // exit 0 but timed out
    }
    runner.answer(ScriptedToolRunner::output(2, "", "Error: odd"));
    EXPECT_THROW(service.checkCredentials("P"), NotaryError);
}

TEST(NotarytoolService, ReadsTheStatusAnswer) {
    const std::pair<const char*, NotaryPoll> cases[] = {
        {R"({"status":"ACCEPTED"})", NotaryPoll::accepted},
        {R"({"status":"Accepted"})", NotaryPoll::accepted},
        {R"({"status":"invalid"})", NotaryPoll::invalid},
        {R"({"status":"Rejected"})", NotaryPoll::invalid},
        {R"({"status":"In Progress"})", NotaryPoll::inProgress},
        {R"({"status":1})", NotaryPoll::inProgress},
        {R"({"id":"x"})", NotaryPoll::inProgress},
        {"not json", NotaryPoll::inProgress},
        {"[]", NotaryPoll::inProgress},
    };
    for (const auto& [out, poll] : cases) {
        ScriptedToolRunner runner;
        runner.answer(ScriptedToolRunner::output(0, out));
        EXPECT_EQ(NotarytoolService(runner, tools).fetchStatus("id", "P"), poll) << out;
    }
}

TEST(NotarytoolService, SummarisesTheLogWithTheAppName) {
    ScriptedToolRunner runner;
    runner.answer(ScriptedToolRunner::output(0, R"({"jobId":"j","status":"Accepted","issues":[]})"));
    const NotaryLogReport report = NotarytoolService(runner, tools).fetchLog("j", "P", "My App");
    EXPECT_EQ(report.summary, "Apple notarized My App.");
    EXPECT_EQ(report.status, "Accepted");
}

TEST(LiveStapler, PlansAndTheirEnvironments) {
    ScriptedToolRunner runner;
    LiveStapler stapler(runner, tools, "/Apps/Xcode.app/Contents/Developer");
    const Env developer{{"DEVELOPER_DIR", "/Apps/Xcode.app/Contents/Developer"}};

    stapler.staple("/w/My App.app");
    stapler.validateStaple("/w/My App.app");
    stapler.assess("/w/My App.app", false);
    stapler.assess("/w/App.dmg", true);
    const auto plans = runner.plans();
    ASSERT_EQ(plans.size(), 4u);
    EXPECT_EQ(plans[0].executable, "/opt/tools/xcrun");
    EXPECT_EQ(plans[0].arguments, (Args{"stapler", "staple", "/w/My App.app"}));
    EXPECT_EQ(plans[0].environment, developer);
    EXPECT_EQ(plans[1].arguments, (Args{"stapler", "validate", "/w/My App.app"}));
    EXPECT_EQ(plans[1].environment, developer);
    EXPECT_EQ(plans[2].executable, "/opt/tools/spctl");
    EXPECT_EQ(plans[2].arguments, (Args{"-a", "-t", "exec", "-vv", "/w/My App.app"}));
    EXPECT_EQ(plans[3].arguments,
              (Args{"-a", "-t", "open", "--context", "context:primary-signature", "-vv", "/w/App.dmg"}));
    for (const auto& plan : plans)
        EXPECT_EQ(plan.timeout, 300);
    EXPECT_TRUE(plans[2].environment.empty());
    EXPECT_TRUE(plans[3].environment.empty());
}

TEST(LiveStapler, EveryFailureIsOtherAndNamesTheStep) {
    struct Case {
        std::function<void(LiveStapler&)> call;
        ToolOutput output;
        std::string message;
    };
    const Case cases[] = {
        {[](LiveStapler& s) { s.staple("/a.app"); }, ScriptedToolRunner::output(15, "Processing", "", true),
         "Stapling failed: Processing"},
        {[](LiveStapler& s) { s.validateStaple("/a.app"); },
         ScriptedToolRunner::output(65, "", "a.app does not have a ticket stapled to it."),
         "Checking the staple failed: a.app does not have a ticket stapled to it."},
        {[](LiveStapler& s) { s.assess("/a.app", false); },
         ScriptedToolRunner::output(3, "", "/a.app: rejected\nsource=Unnotarized Developer ID"),
         "Gatekeeper's check failed: /a.app: rejected\nsource=Unnotarized Developer ID"},
        {[](LiveStapler& s) { s.staple("/a.app"); }, ScriptedToolRunner::output(1, "network connection lost"),
         "Stapling failed: network connection lost"},
    };
    for (const auto& c : cases) {
        ScriptedToolRunner runner;
        runner.answer(c.output);
        LiveStapler stapler(runner, tools);
        try {
            c.call(stapler);
            ADD_FAILURE() << c.message;
        } catch (const NotaryError& e) {
            EXPECT_EQ(e.kind(), NotaryError::Kind::other) << c.message;
            EXPECT_EQ(e.message(), c.message);
        }
    }
    ScriptedToolRunner quiet;
    quiet.answer(ScriptedToolRunner::output(0, "", "anything at all"));
    EXPECT_NO_THROW(LiveStapler(quiet, tools).staple("/a.app"));
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST(NotarytoolService, ALaunchFailureReachesTheCallerUnchanged) {
    ProcessToolRunner runner(ProcessToolRunner::processEnvironment());
    const ToolPaths nowhere("/nonexistent/tools");
    EXPECT_THROW(NotarytoolService(runner, nowhere).checkCredentials("P"), ToolLaunchError);
    EXPECT_THROW(LiveStapler(runner, nowhere).assess("/a.app", false), ToolLaunchError);
}

} // namespace
} // namespace qm
