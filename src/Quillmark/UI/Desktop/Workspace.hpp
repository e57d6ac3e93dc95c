#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// A mail to start in the user's mail app: nothing is sent until the user sends it.
struct MailDraft {
    std::string recipient;
    std::string subject;
    std::string body;
    std::vector<std::filesystem::path> attachments;
    bool operator==(const MailDraft&) const = default;
};

/// A hand-over the desktop took and then turned down: nothing on this computer opened it.
struct HandOverFailure {
    enum class Kind {
        address, ///< a web or mail address
        file,    ///< a file to open
        item,    ///< a file or folder to show in the file manager
        mail,    ///< a mail to start; the target is its recipient
    };
    Kind kind = Kind::address;
    /// What the user can copy to do it by hand: the address, the path, the recipient.
    std::string target;
    /// A mail's attachments, which the user then attaches by hand.
    std::vector<std::filesystem::path> attachments;
    bool operator==(const HandOverFailure&) const = default;
};

/// What a screen may ask of the desktop: the clipboard, opening a web or mail address, showing a file in the file
/// manager, opening a file or a source line. Main thread only. A call's result says whether the request was taken;
/// the desktop's handler may still fail later (xdg-open: "no method available"), and that failure goes to the one
/// handler the app sets, which tells the user.
///
/// Paths often come from stored data (a problem's file, a release folder), so every path is refused unless it is
/// absolute and names no ".." component, and a file is opened only when it is a regular file that nobody may run;
/// anything else is shown in the file manager instead of being opened.
class Workspace {
public:
    virtual ~Workspace() = default;

    /// Replaces the clipboard's content with plain text.
    virtual void copyToClipboard(const std::string& text) = 0;
    /// Opens an http, https or mailto address with the desktop's handler; false for any other address.
    virtual bool openLink(const std::string& address) = 0;
    /// Shows the item selected in the file manager (its parent folder when the file manager can't select);
    /// false when the path is refused.
    virtual bool reveal(const std::filesystem::path& item) = 0;
    /// Opens a regular, non-executable file with its default application, or reveals anything else; false when
    /// the path is refused.
    virtual bool openFile(const std::filesystem::path& file) = 0;
    /// Opens a source file, at a line when given, in the developer's editor when one is installed, else like
    /// openFile. False when the path is refused.
    virtual bool openInEditor(const std::filesystem::path& file, std::optional<std::int64_t> line) = 0;
    /// Starts the mail in the desktop's mail composer, attachments included; false when there is no composer, an
    /// attachment's path is refused or the composer couldn't be started (the caller then falls back to a mailto
    /// address, which can't carry attachments).
    virtual bool composeMail(const MailDraft& draft) = 0;

    /// Where a hand-over that failed after its call returned is reported, on the main thread; set once at start-up.
    void setOnFailure(std::function<void(const HandOverFailure&)> onFailure) { onFailure_ = std::move(onFailure); }

protected:
    Workspace() = default;
    Workspace(const Workspace&) = default;
    Workspace& operator=(const Workspace&) = default;

    void reportFailure(const HandOverFailure& failure) const {
        if (onFailure_)
            onFailure_(failure);
    }

private:
    std::function<void(const HandOverFailure&)> onFailure_;
};

namespace workspace {

/// Whether a path may be handed to the desktop: absolute, without a ".." component.
bool isAcceptablePath(const std::filesystem::path& path);
/// Whether a file may be opened with its default application: a regular file (links followed) with no execute
/// permission for anyone. Anything else is revealed instead.
bool mayOpenDirectly(const std::filesystem::path& file);
/// Whether an address may be opened: http, https or mailto, parsed as an absolute address.
bool isOpenableLink(const std::string& address);

} // namespace workspace

} // namespace qm
