/*
 * Builds each setup failure from a kind, a raw payload for code to compare, and a finished
 * sentence that goes to Error.
 */
#include "ProjectIntegration/SetupError.hpp"

#include "Platform/Text/Sentence.hpp"

#include <filesystem>

namespace qm {

SetupError::SetupError(Kind kind, std::string payload, std::string message)
    : Error(std::move(message)), kind_(kind), payload_(std::move(payload)) {}

SetupError SetupError::projectFile(std::string sentence) {
    // Copied first because the sentence is both payload and message, and each string is moved away
    // below.
    std::string message = sentence;
    return SetupError(Kind::projectFile, std::move(sentence), std::move(message));
}

SetupError SetupError::changedSinceReview(std::string path) {
    std::string trimmed = path;
    // A path ending in "/" has an empty file name, so "/work/App.xcodeproj/" is cut back to give
    // "App.xcodeproj". The size check keeps a lone "/". The payload keeps the path as it was
    // given.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::string name = std::filesystem::path(trimmed).filename().string();
    return SetupError(Kind::changedSinceReview, std::move(path),
                      text::sentence("{} changed since Quillmark read it. Review the changes again.", name));
}

SetupError SetupError::write(std::string message) {
    std::string sentence = "Quillmark couldn't save the change: " + message;
    return SetupError(Kind::write, std::move(message), std::move(sentence));
}

SetupError SetupError::noApp() {
    return SetupError(Kind::noApp, {}, "Quillmark couldn't find the app target to set up.");
}

} // namespace qm
