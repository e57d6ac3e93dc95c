/*
 * Turns a hand-over the desktop refused into the request for a warning alert, and works out the
 * text its copy button stands for. handOverAlert picks headline and body by the failure's kind,
 * then every case ends in withField, which adds the field and buttons. Field and copy text both
 * come from handOverCopyText, so what the user sees is what gets copied. Nothing is shown or
 * copied here.
 */
#include "Quillmark/UI/Presentation/HandOverAlert.hpp"
#include "Platform/Text/Sentence.hpp"

#include <QUrl>

#include <filesystem>

namespace qm::kit {

namespace {

bool isMailto(const std::string& address) {
    return address.rfind("mailto:", 0) == 0;
}

// A path ending in a slash has an empty file name, so the whole path stands in: "/tmp/a.txt" gives
// "a.txt", "/tmp/" stays "/tmp/".
std::string nameOf(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

AlertRequest withField(AlertRequest request, const HandOverFailure& failure, const char* copy, const char* label) {
    request.style = AlertStyle::warning;
    request.textField = AlertTextField{handOverCopyText(failure), "", label, true};
    // The order matters: copy is index 0 in the answer and takes Return, while "OK" cancels and so
    // takes Escape.
    request.buttons = {AlertButton{copy}, AlertButton{"OK", false, true}};
    return request;
}

} // namespace

std::string handOverCopyText(const HandOverFailure& failure) {
    if (failure.kind == HandOverFailure::Kind::address && isMailto(failure.target)) {
        const QUrl url(QString::fromStdString(failure.target));
        // The path leaves out the scheme and any "?subject=" part, and decoding turns "%2B" back
        // into "+".
        return url.path(QUrl::FullyDecoded).toStdString();
    }
    return failure.target;
}

AlertRequest handOverAlert(const HandOverFailure& failure) {
    AlertRequest request;
    switch (failure.kind) {
    case HandOverFailure::Kind::address:
        if (isMailto(failure.target)) {
            request.messageText = "No mail app is set up";
            request.informativeText = "Email " + handOverCopyText(failure) + " from any device.";
            return withField(request, failure, "Copy Address", "Address");
        }
        request.messageText = "Quillmark couldn't open the link";
        request.informativeText =
            "No app on this computer opens web addresses. Copy the address and open it in your browser.";
        return withField(request, failure, "Copy Address", "Address");
    case HandOverFailure::Kind::mail: {
        request.messageText = "No mail app is set up";
        // No full stop yet: the branches below either end the sentence or continue it with the
        // first attachment's name and folder.
        request.informativeText = "Email " + failure.target + " from any device";
        if (failure.attachments.empty()) {
            request.informativeText += ".";
        } else {
            const auto& zip = failure.attachments.front();
            request.informativeText +=
                text::sentence(", and attach {} from {}.", zip.filename().string(), zip.parent_path().string());
        }
        return withField(request, failure, "Copy Address", "Address");
    }
    case HandOverFailure::Kind::file:
        request.messageText = text::sentence("Quillmark couldn't open {}", nameOf(failure.target));
        request.informativeText = "No app on this computer opens this kind of file. Copy its path to open it yourself.";
        return withField(request, failure, "Copy Path", "Path");
    case HandOverFailure::Kind::item:
        request.messageText = text::sentence("Quillmark couldn't show {}", nameOf(failure.target));
        request.informativeText = "No file manager on this computer answered. Copy its path to find it yourself.";
        return withField(request, failure, "Copy Path", "Path");
    }
    // Reached only when no case matches; the request then has no texts and no buttons of its own.
    return request;
}

} // namespace qm::kit
