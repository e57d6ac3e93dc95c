/*
 * Checks that isEnabled follows the process-wide syslog mask and that write doesn't throw.
 */
#include "Platform/SystemLog/SystemLog.hpp"

#include <gtest/gtest.h>

#include <syslog.h>

using namespace qm;

namespace {

TEST(SystemLog, EnabledTypesFollowTheLogMask) {
    EXPECT_EQ(SystemLog::identifier, "dev.quillmark.Quillmark");
    auto& log = SystemLog::standard();
    EXPECT_EQ(&log, &SystemLog::standard());

    // LOG_UPTO(LOG_INFO) lets through all priorities but debug. The old mask is kept and put back
    // at the end, as it would otherwise carry over into later tests of this process.
    int previous = ::setlogmask(LOG_UPTO(LOG_INFO));
    EXPECT_FALSE(log.isEnabled(SystemLog::Type::debug));
    EXPECT_TRUE(log.isEnabled(SystemLog::Type::info));
    EXPECT_TRUE(log.isEnabled(SystemLog::Type::error));
    ::setlogmask(LOG_MASK(LOG_ERR));
    EXPECT_FALSE(log.isEnabled(SystemLog::Type::notice));
    EXPECT_TRUE(log.isEnabled(SystemLog::Type::error));
    ::setlogmask(previous);
    // Writing with no system log listening, or with format characters in the text, is harmless.
    EXPECT_NO_THROW(log.write(SystemLog::Type::notice, "tests", "100% %s %n done"));
}

} // namespace
