#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qm {

/// An alert's look.
enum class AlertStyle { informational, warning, critical };

/// One button of an alert, in the order shown (the first is the default).
struct AlertButton {
    std::string title;
    bool destructive = false; ///< drawn as a destructive choice
    bool cancels = false;     ///< chosen by Escape
    bool operator==(const AlertButton&) const = default;
};

/// A text field under an alert's text.
struct AlertTextField {
    std::string text;
    std::string placeholder;
    std::string accessibleName;
    /// Shows text to select and copy, such as a path, rather than asking for some.
    bool readOnly = false;
    bool operator==(const AlertTextField&) const = default;
};

/// A check box under an alert's text.
struct AlertCheckBox {
    std::string title;
    bool checked = false;
    bool operator==(const AlertCheckBox&) const = default;
};

/// Everything an alert shows. Texts are plain text: user, file and server words are never read as markup.
struct AlertRequest {
    std::string messageText;     ///< the bold headline
    std::string informativeText; ///< the body
    AlertStyle style = AlertStyle::informational;
    /// None: a single "OK".
    std::vector<AlertButton> buttons;
    std::optional<AlertTextField> textField; ///< the field is the first thing focused
    std::optional<AlertCheckBox> checkBox;
    bool operator==(const AlertRequest&) const = default;
};

/// How an alert ended.
struct AlertAnswer {
    /// The index of the chosen button in the request's order (0 for the lone "OK"); none when the alert was
    /// closed without a button.
    std::optional<std::size_t> button;
    std::string text;     ///< the text field's text at that moment, when there was one
    bool checked = false; ///< the check box's state, when there was one
    bool operator==(const AlertAnswer&) const = default;
};

/// A panel that chooses an existing file.
struct OpenPanelRequest {
    std::string message; ///< shown in the panel above its files
    std::string prompt;  ///< the accept button's title; the panel's own when empty
    /// Extensions (lower case, without the dot) the panel shows and accepts; every file when empty.
    std::vector<std::string> extensions;
    /// Extensions of folders chosen as files and never entered (Xcode's "xcodeproj" and "xcworkspace").
    std::vector<std::string> packageExtensions;
    /// Chooses a folder instead of a file; the panel can make a new one.
    bool chooseFolders = false;
    /// The folder the panel starts in when it exists; else the last folder used for the same kind of file, else the
    /// user's Documents or home folder (never the working folder).
    std::optional<std::filesystem::path> directory;
    /// The kind of file ("history", "keyBackup", …): panels of one kind start where the last one ended.
    std::string kind;
    bool operator==(const OpenPanelRequest&) const = default;
};

/// A panel that chooses where to write a new file.
struct SavePanelRequest {
    std::string message; ///< shown in the panel above its files
    std::string proposedName;
    std::string extension; ///< lower case, without the dot; any when empty
    /// Where the panel starts, as for an open panel.
    std::optional<std::filesystem::path> directory;
    std::string kind;
    bool operator==(const SavePanelRequest&) const = default;
};

/// Alerts and file panels. With a window they are window-modal on it (Linux's sheet); without one they are
/// application-modal. Every call returns at once: the answer comes later through `onAnswer`, on the main thread,
/// once (never from inside the call, and never when the window it was shown on is destroyed first). No nested
/// event loop is ever run.
///
/// A continuation that may outlive its screen must hold a QPointer and do nothing once it is null.
class DialogService {
public:
    virtual ~DialogService() = default;

    virtual void alert(const AlertRequest& request, QWidget* window, std::function<void(AlertAnswer)> onAnswer) = 0;
    /// The chosen file, or none when cancelled.
    virtual void openPanel(const OpenPanelRequest& request, QWidget* window,
                           std::function<void(std::optional<std::filesystem::path>)> onAnswer) = 0;
    /// The chosen place, or none when cancelled.
    virtual void savePanel(const SavePanelRequest& request, QWidget* window,
                           std::function<void(std::optional<std::filesystem::path>)> onAnswer) = 0;

    /// An alert without a continuation.
    void alert(const AlertRequest& request, QWidget* window) {
        alert(request, window, [](AlertAnswer) {});
    }

protected:
    DialogService() = default;
    DialogService(const DialogService&) = default;
    DialogService& operator=(const DialogService&) = default;
};

/// The extensions of Xcode's project and workspace folders, which open panels choose as files.
inline const std::vector<std::string>& xcodeContainerExtensions() {
    static const std::vector<std::string> extensions{"xcodeproj", "xcworkspace"};
    return extensions;
}

} // namespace qm
