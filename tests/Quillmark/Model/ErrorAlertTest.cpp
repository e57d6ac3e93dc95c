/*
 * Passes exceptions of several kinds to `presentError` and reads back what the recording fake was
 * asked to show. The title stays the same throughout; the message comes from the error, with a
 * general sentence when it has none.
 */
#include "Quillmark/Model/ErrorAlert.hpp"

#include "Quillmark/Model/ReleaseLock.hpp"
#include "fakes/RecordingErrorAlerts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace qm {
namespace {

TEST(ErrorAlertTest, ShowsTheErrorsTextForTheUser) {
    // The exception's own `what()` may also hold the paths and "cannot copy"; the alert is
    // expected to show just the error code's text.
    const auto fileError = std::filesystem::filesystem_error(
        "cannot copy", "/home/me/Inkwell", std::make_error_code(std::errc::no_such_file_or_directory));
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"our own error",
         std::make_exception_ptr(ReleaseLock("Inkwell is uploading. Its settings can't change "
                                             "until the upload finishes.")),
         "Inkwell is uploading. Its settings can't change until the upload finishes."},
        {"a file error", std::make_exception_ptr(fileError), "No such file or directory"},
        {"another library's error", std::make_exception_ptr(std::runtime_error("bad things")), "bad things"},
        {"an error without text", std::make_exception_ptr(std::runtime_error("")), "Something went wrong"},
        {"not an exception", std::make_exception_ptr(42), "Something went wrong"},
    };
    fakes::RecordingErrorAlerts alerts;
    for (const auto& c : cases)
        presentError(alerts, c.error);
    // Stops here on a mismatch, since the loop below indexes both lists together.
    ASSERT_EQ(alerts.alerts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(alerts.alerts[i], (ErrorAlert{"Something went wrong", cases[i].expected}));
    }
}

} // namespace
} // namespace qm
