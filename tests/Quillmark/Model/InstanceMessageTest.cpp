/*
 * Checks the text that carries a request to reopen or to open documents between instances of the
 * app. Encoding and decoding must return an equal message, while the decoder refuses a wrong
 * header and skips lines it can't use.
 */
#include "Quillmark/Model/InstanceMessage.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(InstanceMessageTest, AnyPathSurvivesTheTripWhole) {
    InstanceMessage message;
    // Covers bytes that could upset the format: a line break, a percent sign that looks like an
    // escape, and bytes that aren't valid UTF-8.
    message.documents = {"/Users/me/My App/App.xcodeproj", "/tmp/line\nbreak.xcworkspace", "/tmp/%41 per cent",
                         std::string("/tmp/\xFF\xFE latin1.xcodeproj"), "/ünïcödé/Ä.xcodeproj"};
    const auto text = message.encoded();
    EXPECT_EQ(text.find("\nbreak"), std::string::npos) << "a line break in a path can't start a line";
    EXPECT_EQ(InstanceMessage::decode(text), message);
    InstanceMessage quiet;
    quiet.reopen = false;
    EXPECT_EQ(InstanceMessage::decode(quiet.encoded()), quiet);
}

TEST(InstanceMessageTest, ReadsOnlyWhatIsSafe) {
    struct Case {
        std::string text;
        std::optional<InstanceMessage> expected;
    };
    const auto message = [](bool reopen, std::vector<std::filesystem::path> documents) {
        return InstanceMessage{reopen, std::move(documents)};
    };
    // The header with version 1 is required, but after it a bad line costs only itself. Escapes
    // are decoded before the path is judged, so "%2Fescaped" counts as absolute, while relative
    // paths and those with a null byte are dropped.
    const Case cases[] = {
        {"", std::nullopt},
        {"reopen\n", std::nullopt},
        {"quillmark-instance 2\nreopen\n", std::nullopt},
        {"quillmark-instance 1\n", message(false, {})},
        {"quillmark-instance 1\nreopen", message(true, {})},
        {"quillmark-instance 1\nopen relative/App.xcodeproj\n", message(false, {})},
        {"quillmark-instance 1\nopen %2Fescaped%2Fslash\n", message(false, {"/escaped/slash"})},
        {"quillmark-instance 1\nopen /a%00b\n", message(false, {})},
        {"quillmark-instance 1\nopen /broken%4\nopen /bad%zz\nopen /fine\n", message(false, {"/fine"})},
        {"quillmark-instance 1\nopen \n", message(false, {})},
        {"quillmark-instance 1\nshutdown\nopen /x\n", message(false, {"/x"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstanceMessage::decode(c.text), c.expected) << c.text;

    std::string flood(InstanceMessage::header);
    flood += '\n';
    // Five documents too many: the surplus is cut off and the message still counts.
    for (std::size_t i = 0; i < InstanceMessage::maximumDocuments + 5; ++i)
        flood += "open /p" + std::to_string(i) + "\n";
    ASSERT_TRUE(InstanceMessage::decode(flood).has_value());
    EXPECT_EQ(InstanceMessage::decode(flood)->documents.size(), InstanceMessage::maximumDocuments);
    EXPECT_FALSE(InstanceMessage::decode(std::string(InstanceMessage::maximumSize + 1, 'x')).has_value());
}

} // namespace
} // namespace qm
