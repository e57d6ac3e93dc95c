// Addresses typed by the user or read from feeds and answers.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Url/Url.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qm::fuzz::text(data, size);
    (void)qm::Url::percentDecode(text);
    (void)qm::Url::encodePathSegment(text);
    // A typed folder becomes a location whose folder ends in "/" and names no "", "." or ".." folder.
    const auto typed = qm::UploadLocation::parse(text, true);
    if (const auto* location = std::get_if<qm::UploadLocation>(&typed)) {
        const std::string& folder = location->folder.path();
        if (folder.empty() || folder.back() != '/' || folder.find("/./") != std::string::npos ||
            folder.find("/../") != std::string::npos)
            __builtin_trap();
    }
    const auto url = qm::Url::parse(text);
    if (!url)
        return 0;
    // A parsed address answers every question about itself and keeps its text as written.
    if (url->text() != text)
        __builtin_trap();
    (void)url->pathExtension();
    (void)url->deletingLastPathComponent();
    // An appended file name adds exactly one path level, whatever the name holds.
    const auto appended = url->appendingPathComponent("a/b?c#d%e");
    if (!qm::Url::parse(appended.text()) || appended.lastPathComponent() != "a/b?c#d%e")
        __builtin_trap();
    return 0;
}
